// Ten rounds of a new million-element array made at its size, filled and summed, the same program
// as arraysum.kpk and arraysum.lua.
let s = 0;
for (let r = 0; r < 10; r++) {
    const a = new Array(1000000).fill(0);
    for (let i = 0; i < 1000000; i++) a[i] = i;
    for (let i = 0; i < 1000000; i++) s += a[i];
}
console.log(s);
