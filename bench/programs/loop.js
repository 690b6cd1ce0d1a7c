// Ten million rounds of arithmetic and a branch, the same program as loop.kpk and loop.lua.
let s = 0;
for (let i = 0; i < 10000000; i++) {
    if (i % 3 === 0) s += i * 2;
    else s -= 1;
}
console.log(s);
