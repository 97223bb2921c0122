# Extracts the code samples of the documentation's pages (docs/*.md). A sample is the ```cpp block
# that follows a line "<!-- sample: NAME | MODE | LIBRARIES -->" (MODE is "run" or "compile",
# LIBRARIES the CMake targets it links, blank-separated). Each goes to OUT/NAME.cpp behind a #line
# directive, so that the compiler reports errors at the page's lines. Prints one line
# "NAME|MODE|LIBRARIES" per sample. Usage: awk -v out=DIR -f extract_samples.awk PAGE.md...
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
pending && /^```cpp[ \t\r]*$/ {
  pending = 0; inside = 1; file = out "/" name ".cpp"
  printf "#line %d \"%s\"\n", FNR + 1, FILENAME > file
  next
}
pending && !/^[ \t\r]*$/ { fail("sample marker not followed by a ```cpp block") }
inside && /^```[ \t\r]*$/ { inside = 0; close(file); print name "|" mode "|" libs; next }
inside { print > file; next }
END { if (inside || pending) fail("sample \"" name "\" does not end") }
function fail(what) {
  print FILENAME ":" FNR ": " what > "/dev/stderr"
  exit 1
}
