// Ten rounds of a new million-element array grown from empty by appending and summed, the same
// program as arraygrow.kpk and arraygrow.lua.
let s = 0;
for (let r = 0; r < 10; r++) {
    const a = [];
    for (let i = 0; i < 1000000; i++) a[i] = i;
    for (let i = 0; i < 1000000; i++) s += a[i];
}
console.log(s);
