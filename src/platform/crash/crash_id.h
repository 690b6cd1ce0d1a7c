#pragma once

// A fresh identifier for a crash report: a random UUID (libuuid) in its text form, 36 lowercase
// characters and a zero byte, as "0f8fad5b-d9cb-469f-a165-70867728950e".
constexpr int kCrashIdBytes = 37;
void CrashId_Make(char (&out)[kCrashIdBytes]);
