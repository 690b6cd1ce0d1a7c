// An array of a million elements filled by appending and summed, the same program as arrays.kpk
// and arrays.lua.
const a = [];
for (let i = 0; i < 1000000; i++) a[i] = i;
let s = 0;
for (let i = 0; i < 1000000; i++) s += a[i];
console.log(s);
