#pragma once

// Files whose names hold '@' stand for files in folders: "maps@level1@a.dat" in the working folder
// becomes "maps/level1/a.dat", its folders made as needed. Only plain, writable, visible files are
// moved (not folders, links, hidden or read-only files). A name with an empty part (a leading,
// trailing or doubled '@'), a "." or ".." part is left where it is, so nothing lands outside the
// working folder; folders on the way are entered without following links; and an existing file is
// never replaced. Refusals are reported on the error console.
void UnpackAtNamedFiles();

// The same for the files of `folder` (tests).
void UnpackAtNamedFilesIn(const char* folder);
