// A dialog shows the failures of its own actions only, in the real program
// against MariaDB: a CSV import that the server refuses with a duplicate key
// leaves its failure in the status line, and the table designer opened
// after it shows none of it; the designer's own failure, a rename the server
// refuses, shows inside it, and a designer opened anew after that starts
// clean again. One program start serves the whole file; the tests run in
// order and each builds on the one before.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import {
  BOUND,
  button,
  clickUsable,
  connectTo,
  findUsable,
  fromContextMenu,
  mariaDbRecord,
  mariadbRoot,
  objectRow,
  openTableFromTree,
  programForFile,
  saveConnections,
  screenshot,
  statusIs,
  testId,
  textsOf,
  typeInto,
  waitForText,
  waitGone,
} from "./program.mjs";

const database = `e2e_dialog_errors_${process.pid}`;
const program = programForFile("dialog-errors", {
  databases: [database],
  sql: `CREATE TABLE ${database}.people (id INT PRIMARY KEY, name VARCHAR(40));
        INSERT INTO ${database}.people VALUES (1, 'Ada');`,
});
const csvFile = path.join(program.home, "people.csv");
let driver;

const IMPORT_REFUSED = /Duplicate entry '1' for key 'PRIMARY'/;
const RENAME_REFUSED = /Duplicate column name 'id'/;

before(async () => {
  driver = await program.start({
    // The first row's key is taken already: the server refuses the import.
    prepare: () => writeFileSync(csvFile, "id,name\n1,Again\n"),
  });
});

after(() => program.end());

/** Opens the table designer on people from its row in the sidebar; returns the dialog. */
async function openDesigner() {
  await fromContextMenu(driver, objectRow("people"), "object-menu", "Design…");
  const dialog = await findUsable(driver, testId("designer"), "the designer");
  await waitForText(driver, By.css('[data-testid="designer"] h2'), `Design ${database}.people`);
  return dialog;
}

/** What the designer shows as its error: nothing, or its one text. */
const designerErrors = () => textsOf(driver, testId("designer-error"));
const statusLineError = () => waitForText(driver, testId("global-error"), /./, "the status line's error");

test("a CSV import the server refuses fails in the table tab, and its failure shows in the status line", async (t) => {
  await saveConnections(driver, [mariaDbRecord(t, { id: `dialog-errors-${process.pid}`, name: "Dev", database })]);
  await connectTo(driver, "Dev", database);
  await openTableFromTree(driver, "people");
  await findUsable(driver, testId("table-tab"), "the people tab");
  // The file box is hidden behind its button; files reach it all the same.
  const chooser = await driver.wait(until.elementLocated(testId("csv-chooser")), BOUND, "waiting for the CSV file box");
  await chooser.sendKeys(csvFile);
  await statusIs(driver, "Import failed.");
  assert.match(await statusLineError(), IMPORT_REFUSED);
  assert.equal(mariadbRoot(`SELECT id, name FROM ${database}.people ORDER BY id`).trim(), "1\tAda");
});

test("the table designer opened after the failed import shows none of it; the status line keeps it", async () => {
  await openDesigner();
  assert.deepEqual(await designerErrors(), [], "the designer shows no error of its own");
  assert.match(await statusLineError(), IMPORT_REFUSED);
  await screenshot(driver, "designer-after-failed-import");
});

test("the designer's own failure shows inside it", async () => {
  const nameBox = By.xpath(`(//*[@data-testid="designer-row"])[2]//*[@data-field="name"]`);
  await typeInto(await findUsable(driver, nameBox, "the second column's name"), "id");
  await clickUsable(await findUsable(driver, testId("designer"), "the designer"), button("Apply"));
  const shown = await waitForText(driver, testId("designer-error"), RENAME_REFUSED, "the server's refusal in the designer");
  assert.match(shown, /\(after 0 statement\(s\)\)$/);
  assert.doesNotMatch(shown, IMPORT_REFUSED);
  // Every failure also ends in the one global error.
  assert.match(await statusLineError(), RENAME_REFUSED);
  assert.equal(
    mariadbRoot(
      `SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '${database}' AND TABLE_NAME = 'people'`,
    ).trim(),
    "id,name",
  );
  await screenshot(driver, "designer-own-failure");
});

test("a designer opened anew starts without the earlier one's failure", async () => {
  await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
  await waitGone(driver, testId("designer"), "the designer");
  await openDesigner();
  assert.deepEqual(await designerErrors(), []);
  assert.match(await statusLineError(), RENAME_REFUSED);
});
