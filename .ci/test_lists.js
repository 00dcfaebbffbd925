// Prints the test executables of the default build that the sanitizer stages run, one name a line:
// every executable of a test labelled "unit", except those of tests labelled as the arguments say
// (engine tests drive the real web engine, which the sanitizer builds do not cover).
// Input: ctest's --show-only=json-v1 on standard input. Usage: node test_lists.js <excluded label>...
'use strict';
const excluded = new Set(process.argv.slice(2));
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const keep = new Map();
for (const test of input.tests || []) {
  const labels = (test.properties || []).find((p) => p.name === 'LABELS');
  const names = labels ? labels.value : [];
  if (!test.command || !names.includes('unit')) continue;
  const exe = test.command[0];
  const skip = names.some((l) => excluded.has(l));
  keep.set(exe, (keep.get(exe) ?? true) && !skip);
}
for (const [exe, ok] of keep) if (ok) console.log(exe);
