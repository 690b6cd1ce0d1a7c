// Recursive fib(35), the same program as fib.kpk and fib.lua.
function fib(n) {
    if (n < 2) return n;
    return fib(n - 1) + fib(n - 2);
}
console.log(fib(35));
