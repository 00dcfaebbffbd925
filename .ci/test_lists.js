// Prints the test executables of the default build that the sanitizer stages run, one name a line: every
// executable that holds a test with one of the given labels ("unit", "engine").
// Input: ctest's --show-only=json-v1 on standard input. Usage: node test_lists.js <label>...
'use strict';
const wanted = new Set(process.argv.slice(2));
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const keep = new Set();
for (const test of input.tests || []) {
  const labels = (test.properties || []).find((p) => p.name === 'LABELS');
  const names = labels ? labels.value : [];
  if (test.command && names.some((l) => wanted.has(l))) keep.add(test.command[0]);
}
for (const exe of keep) console.log(exe);
