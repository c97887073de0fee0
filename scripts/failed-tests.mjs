#!/usr/bin/env node
// Prints one line per failed test case found in test reports, so a run of many
// suites ends with the names of what failed rather than a count:
//
//   node scripts/failed-tests.mjs gtest DIR        GoogleTest XML reports under DIR
//   node scripts/failed-tests.mjs junit FILE...    node --test JUnit reports
//
// GoogleTest names come out as "executable Suite.Case" (the executable is
// the report's folder), node's as "file › test name" with the names of the
// enclosing describe blocks between. Exits 0 whatever it finds.
import { readdirSync, readFileSync, existsSync, statSync } from "node:fs";
import path from "node:path";

const decode = (text) =>
  text
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&quot;", '"')
    .replaceAll("&apos;", "'")
    .replaceAll("&amp;", "&");

const attribute = (tag, name) => {
  const match = new RegExp(`\\s${name}="([^"]*)"`).exec(tag);
  return match ? decode(match[1]) : undefined;
};

// The test cases of one report whose element holds a <failure> or <error>,
// each with the names of the suites around it.
function failedCases(xml) {
  const failed = [];
  const suites = [];
  const tags = /<(\/?)(testsuites|testsuite|testcase|failure|error)\b([^>]*?)(\/?)>/g;
  let open = null;
  for (let match; (match = tags.exec(xml)); ) {
    const [, closing, element, rest, selfClosing] = match;
    if (element === "testsuite") {
      if (closing) suites.pop();
      else if (!selfClosing) suites.push(attribute(rest, "name") ?? "");
    } else if (element === "testcase") {
      if (closing) {
        if (open?.failed) failed.push(open);
        open = null;
      } else {
        const entry = {
          suites: [...suites],
          name: attribute(rest, "name") ?? "",
          classname: attribute(rest, "classname") ?? "",
          failed: attribute(rest, "failure") !== undefined,
        };
        if (selfClosing) {
          if (entry.failed) failed.push(entry);
        } else open = entry;
      }
    } else if ((element === "failure" || element === "error") && !closing && open) {
      open.failed = true;
    }
  }
  return failed;
}

function reportsUnder(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).flatMap((entry) => {
    const full = path.join(dir, entry);
    if (statSync(full).isDirectory()) return reportsUnder(full);
    return entry.endsWith(".xml") ? [full] : [];
  });
}

const [kind, ...paths] = process.argv.slice(2);
if (kind === "gtest") {
  for (const file of reportsUnder(paths[0]).sort()) {
    const executable = path.basename(path.dirname(file));
    for (const test of failedCases(readFileSync(file, "utf8")))
      console.log(`${executable} ${test.classname}.${test.name}`);
  }
} else if (kind === "junit") {
  for (const file of paths) {
    if (!existsSync(file)) continue;
    const label = path.basename(file, ".xml");
    for (const test of failedCases(readFileSync(file, "utf8")))
      console.log([label, ...test.suites.filter(Boolean), test.name].join(" › "));
  }
} else {
  console.error("usage: failed-tests.mjs gtest DIR | junit FILE...");
  process.exit(2);
}
