// A million rounds of an array's element and a struct's field updated in place, the same program
// as updates.kpk and updates.lua.
const a = [];
for (let i = 0; i < 1000; i++) a[i] = 0;
const p = { n: 0 };
for (let r = 0; r < 1000; r++) {
    for (let i = 0; i < 1000; i++) {
        a[i] += i;
        p.n = p.n + 1;
    }
}
let s = p.n;
for (let i = 0; i < 1000; i++) s += a[i];
console.log(s);
