// A million concatenations, the same program as strings.kpk and strings.lua.
let s = "", total = 0;
for (let i = 0; i < 1000000; i++) {
    s = s + "ab";
    if (s.length >= 64) {
        total += s.length;
        s = "";
    }
}
console.log(total + s.length);
