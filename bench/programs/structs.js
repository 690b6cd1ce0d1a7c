// Two million rounds of a struct's fields read and written, the same program as structs.kpk and
// structs.lua.
const p = { x: 0, y: 0 };
for (let i = 0; i < 2000000; i++) {
    p.x = p.x + 1;
    p.y = p.y + p.x;
}
console.log(p.y);
