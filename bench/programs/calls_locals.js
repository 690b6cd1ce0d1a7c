// Five million calls with three arguments of a function that keeps a local, the same program as
// calls_locals.kpk and calls_locals.lua.
function g(a, b, c) {
    const t = a + b;
    return t - c;
}
let s = 0;
for (let i = 0; i < 5000000; i++) s = g(s, i, 2);
console.log(s);
