# Extracts the code samples of the documentation's pages (docs/*.md). A sample is the ```cpp block
# that follows a line "<!-- sample: NAME | MODE | LIBRARIES -->" (MODE is "run" or "compile",
# LIBRARIES the CMake targets it links, blank-separated). Each goes to OUT/NAME.cpp behind a #line
# directive, so that the compiler reports errors at the page's lines. Prints one line
# "NAME|MODE|LIBRARIES" per sample. The ```text block after a line "<!-- output: NAME -->" is
# what sample NAME prints (the temporary folder shown as /tmp); it goes to OUT/NAME.out.
# Usage: awk -v out=DIR -f extract_samples.awk PAGE.md...
/^<!-- sample: .* -->[ \t\r]*$/ {
  marker = $0
  sub(/^<!-- sample: /, "", marker)
  sub(/ -->[ \t\r]*$/, "", marker)
  n = split(marker, part, "|")
  for (i = 1; i <= n; i++) gsub(/^[ \t]+|[ \t]+$/, "", part[i])
  if (n != 3 || part[1] == "" || (part[2] != "run" && part[2] != "compile")) fail("bad sample marker")
  if (part[1] in seen) fail("sample name \"" part[1] "\" used twice")
  seen[part[1]] = 1
  name = part[1]; mode = part[2]; libs = part[3]; pending = 1
  next
}
/^<!-- output: .* -->[ \t\r]*$/ {
  oname = $0
  sub(/^<!-- output: /, "", oname)
  sub(/ -->[ \t\r]*$/, "", oname)
  gsub(/^[ \t]+|[ \t]+$/, "", oname)
  if (!(oname in seen)) fail("output of \"" oname "\" before its sample")
  if (oname in outseen) fail("output of \"" oname "\" given twice")
  outseen[oname] = 1
  opending = 1
  next
}
opending && /^```text[ \t\r]*$/ {
  opending = 0; oinside = 1; ofile = out "/" oname ".out"
  printf "" > ofile
  next
}
opending && !/^[ \t\r]*$/ { fail("output marker not followed by a ```text block") }
oinside && /^```[ \t\r]*$/ { oinside = 0; close(ofile); next }
oinside { print > ofile; next }
pending && /^```cpp[ \t\r]*$/ {
  pending = 0; inside = 1; file = out "/" name ".cpp"
  printf "#line %d \"%s\"\n", FNR + 1, FILENAME > file
  next
}
pending && !/^[ \t\r]*$/ { fail("sample marker not followed by a ```cpp block") }
inside && /^```[ \t\r]*$/ { inside = 0; close(file); print name "|" mode "|" libs; next }
inside { print > file; next }
END {
  if (inside || pending) fail("sample \"" name "\" does not end")
  if (oinside || opending) fail("output of \"" oname "\" does not end")
}
function fail(what) {
  print FILENAME ":" FNR ": " what > "/dev/stderr"
  exit 1
}
