// Five million calls with three arguments, the same program as calls.kpk and calls.lua.
function f(a, b, c) {
    return a + b - c;
}
let s = 0;
for (let i = 0; i < 5000000; i++) s = f(s, i, 2);
console.log(s);
