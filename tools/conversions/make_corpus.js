#!/usr/bin/env node
// Writes tests/script/conversions_corpus.txt: what JavaScript answers for ToString, ToNumber, ==,
// ===, < and % over a fixed set of values, for the script runtime's conversions test to compare
// against. Run with node; the output is committed, so the test itself needs no node.
//
// Values: "u" undefined, "l" null, "t" and "f" the bools, "n:" and the 16 hex digits of a double,
// "s:" and the hex bytes of a UTF-8 text. Lines:
//   str VALUE TEXT          ToString(VALUE), the text as a value ("s:" and hex)
//   num VALUE NUMBER        ToNumber(VALUE), a double's bits or "nan"
//   pair X Y EQ SEQ LT MOD  X == Y, X === Y (1 or 0), X < Y (1, 0, or "u" when a NaN took part:
//                           neither X < Y nor X >= Y), X % Y (a double's bits or "nan")
'use strict';
const fs = require('fs');
const path = require('path');

function bits(x) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, x);
    return view.getBigUint64(0).toString(16).padStart(16, '0');
}
function number(x) { return Number.isNaN(x) ? 'nan' : bits(x); }
function hex(text) { return Buffer.from(text, 'utf8').toString('hex'); }
function encode(v) {
    if (v === undefined) return 'u';
    if (v === null) return 'l';
    if (v === true) return 't';
    if (v === false) return 'f';
    if (typeof v === 'number') return 'n:' + bits(v);
    return 's:' + hex(v);
}

// A small deterministic generator (xorshift32), so that the corpus is the same on every run.
let seed = 0x2545F491;
function random() {
    seed ^= seed << 13; seed >>>= 0;
    seed ^= seed >>> 17;
    seed ^= seed << 5; seed >>>= 0;
    return seed / 4294967296;
}

const pairValues = [
    0, -0, 1, -1, 1.5, -2.5, 3, 7, 0.1, 1e21, 2147483648, 9007199254740992, NaN, Infinity, -Infinity,
    5e-324, 1e-7,
    '', ' ', '1', '01', '1.5', ' 3 ', 'abc', 'ab', 'b', '0x10', '1e3', 'Infinity', '-0', '\u00e9',
    '\u{1F600}', '\uFF21', 'NaN', 'true',
    true, false, null, undefined,
];

const numbersToWrite = [
    0, -0, 1, -1, 0.1, 0.2 + 0.1, 1 / 3, 123.456, 1e20, 1e21, 1.5e21, 1e-6, 1e-7, 1.5e-7, 123e-20,
    2 ** 31, 2 ** 53, 2 ** 53 + 2, 2 ** 64, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
    4.35, 0.000001234, 1e100, -1e-100, 1234567890123456789, 100, 1e15, 1e16, 1e17,
];
for (let i = 0; i < 300; ++i) {
    const exponent = Math.floor(random() * 80) - 40;
    const mantissa = random() * 10 * (random() < 0.5 ? -1 : 1);
    numbersToWrite.push(mantissa * Math.pow(10, exponent));
}
for (let i = 0; i < 100; ++i) numbersToWrite.push(Math.floor((random() - 0.5) * 2 ** (1 + Math.floor(random() * 60))));

const textsToRead = [
    '', '   ', '  12  ', '12px', '0x1F', '0X1f', '0xFFFFFFFF', '0x', '0xg', '-Infinity', '+Infinity', 'Infinity',
    'Infinityx', '1e3', '1E3', '.5', '5.', '-.5', '+.5', '.', '+', '-', '1e', '1e+', '1e-2', '00012', '-0',
    '\t\n\v\f\r 7 \r\n', '\u00a0 8', '\u2028 9', '\u3000 10', '1 2', 'abc', '0.1', '1.7976931348623157e308',
    '1e400', '-1e400', '1e-400', '123456789012345678901234567890', '0.30000000000000004', '9007199254740993',
    '2.5e-7', '  -3.25e2', '0x7FFFFFFF', '0x80000000', 'NaN', 'nan', 'null', 'true', '\ufeff5',
    // Where the engine's rules differ from JavaScript's (the test holds the engine's answers).
    '\u200b5', '\u00ad5', '\u09035', '\ue0005', '\u180e5', '+0x1F', '-0x10', '+inf', '-nan', '0b101', '0o17',
    '0x10000000000000001',
];

const lines = [];
for (const x of numbersToWrite.concat(pairValues)) lines.push(`str ${encode(x)} ${encode(String(x))}`);
for (const x of textsToRead.concat(pairValues)) lines.push(`num ${encode(x)} ${number(Number(x))}`);
for (const x of pairValues) {
    for (const y of pairValues) {
        const less = x < y ? '1' : x >= y ? '0' : 'u';
        lines.push(`pair ${encode(x)} ${encode(y)} ${x == y ? 1 : 0} ${x === y ? 1 : 0} ${less} ${number(x % y)}`);
    }
}
const output = path.join(__dirname, '..', '..', 'tests', 'script', 'conversions_corpus.txt');
fs.writeFileSync(output, lines.join('\n') + '\n');
console.log(`${lines.length} lines written to ${path.relative(process.cwd(), output)}`);
