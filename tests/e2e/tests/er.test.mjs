// The ER diagram in the real program: a MariaDB database of 20 tables with
// declared and undeclared relationships drawn in both directions, a moved
// box that survives a reload, every export written to the Downloads folder
// (the PNG decoded), a pg_dump pasted and drawn with "auto", and a database
// whose names hold control characters exported as SVG that an XML parser
// reads and as a PNG. One program start serves the file; the tests run in
// order.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { inflateSync } from "node:zlib";
import { By, Key, Origin } from "selenium-webdriver";
import {
  BOUND,
  button,
  buttonIn,
  clickUsable,
  connectTo,
  findUsable,
  fromPalette,
  mariaDbRecord,
  pageCommand,
  programForFile,
  saveConnection,
  screenshot,
  screenshotBothThemes,
  testId,
  waitForPage,
  waitForText,
} from "./program.mjs";

const db = `e2e_er_${process.pid}`;
const connId = `er-${process.pid}`;

// Twenty tables: a shop with declared keys, and a few tables whose
// references are only named, never declared.
const SCHEMA = `
  CREATE TABLE customers (id INT PRIMARY KEY, email VARCHAR(80) NOT NULL UNIQUE, name VARCHAR(80));
  CREATE TABLE addresses (id INT PRIMARY KEY, customer_id INT NOT NULL, city VARCHAR(60),
    FOREIGN KEY (customer_id) REFERENCES customers(id));
  CREATE TABLE categories (id INT PRIMARY KEY, parent_id INT, name VARCHAR(60),
    FOREIGN KEY (parent_id) REFERENCES categories(id));
  CREATE TABLE suppliers (id INT PRIMARY KEY, name VARCHAR(80) NOT NULL);
  CREATE TABLE products (id INT PRIMARY KEY, category_id INT NOT NULL, supplier_id INT, sku VARCHAR(40) NOT NULL UNIQUE,
    price DECIMAL(10,2), FOREIGN KEY (category_id) REFERENCES categories(id),
    FOREIGN KEY (supplier_id) REFERENCES suppliers(id));
  CREATE TABLE warehouses (id INT PRIMARY KEY, city VARCHAR(60));
  CREATE TABLE stock (product_id INT NOT NULL, warehouse_id INT NOT NULL, qty INT NOT NULL,
    PRIMARY KEY (product_id, warehouse_id), FOREIGN KEY (product_id) REFERENCES products(id),
    FOREIGN KEY (warehouse_id) REFERENCES warehouses(id));
  CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, address_id INT, placed_at DATETIME,
    FOREIGN KEY (customer_id) REFERENCES customers(id), FOREIGN KEY (address_id) REFERENCES addresses(id));
  CREATE TABLE order_items (id INT PRIMARY KEY, order_id INT NOT NULL, product_id INT NOT NULL, qty INT NOT NULL,
    FOREIGN KEY (order_id) REFERENCES orders(id), FOREIGN KEY (product_id) REFERENCES products(id));
  CREATE TABLE payments (id INT PRIMARY KEY, order_id INT NOT NULL UNIQUE, amount DECIMAL(10,2),
    FOREIGN KEY (order_id) REFERENCES orders(id));
  CREATE TABLE shipments (id INT PRIMARY KEY, order_id INT NOT NULL, warehouse_id INT NOT NULL, sent_at DATETIME,
    FOREIGN KEY (order_id) REFERENCES orders(id), FOREIGN KEY (warehouse_id) REFERENCES warehouses(id));
  CREATE TABLE carriers (id INT PRIMARY KEY, name VARCHAR(60));
  CREATE TABLE shipment_events (id INT PRIMARY KEY, shipment_id INT NOT NULL, carrier_id INT, note TEXT);
  CREATE TABLE reviews (id INT PRIMARY KEY, product_id INT NOT NULL, customer_id INT NOT NULL, stars TINYINT);
  CREATE TABLE coupons (id INT PRIMARY KEY, code VARCHAR(20) NOT NULL UNIQUE);
  CREATE TABLE coupon_uses (coupon_id INT NOT NULL, order_id INT NOT NULL, PRIMARY KEY (coupon_id, order_id));
  CREATE TABLE employees (id INT PRIMARY KEY, manager_id INT, name VARCHAR(80),
    FOREIGN KEY (manager_id) REFERENCES employees(id));
  CREATE TABLE audit_log (id BIGINT PRIMARY KEY, at DATETIME, what TEXT);
  CREATE TABLE settings (name VARCHAR(40) PRIMARY KEY, value TEXT);
  CREATE TABLE tags (id INT PRIMARY KEY, label VARCHAR(40));
`;

// Names as MariaDB takes them (none may end in white space): every C0 control but NUL, the noncharacters
// U+FFFE and U+FFFF, markup characters, and an ENUM whose members hold ESC and BEL.
const namesDb = `e2e_er_names_${process.pid}`;
const C0 = Array.from({ length: 31 }, (_, i) => String.fromCharCode(i + 1));
const ESC_TABLE = `esc\x1B<&"'>`;
const NAMES_SCHEMA = `
  CREATE TABLE \`${ESC_TABLE}\` (id INT PRIMARY KEY, kind ENUM('a\x1Bb', '\x07'));
  CREATE TABLE \`bel\x07\` (id INT PRIMARY KEY, \`esc\x1B_id\` INT NOT NULL,
    FOREIGN KEY (\`esc\x1B_id\`) REFERENCES \`${ESC_TABLE}\` (id));
  CREATE TABLE \`bs\x08\` (${C0.map((c) => `\`c${c}x\` INT`).join(", ")});
  CREATE TABLE \`nc\uFFFE\uFFFF\` (\`a\uFFFE\` INT, \`b\uFFFF\` INT);
`;

const program = programForFile("er", {
  databases: [db, namesDb],
  sql: `USE ${db}; ${SCHEMA} USE ${namesDb}; ${NAMES_SCHEMA}`,
});
const { home } = program;
let driver;

before(async () => {
  driver = await program.start();
});

after(() => program.end());

// Runs one of the program's commands from the page and decodes its answer.
const command = (name, args) => pageCommand(driver, name, args);

// Each box's top-left corner, from its transform.
async function boxPositions() {
  return driver.executeScript(
    `const out = {};
     for (const g of document.querySelectorAll('[data-testid="er-box"]')) {
       const m = /translate\\(([-\\d.e]+),([-\\d.e]+)\\)/.exec(g.getAttribute("transform"));
       out[g.dataset.table] = { x: Number(m[1]), y: Number(m[2]) };
     }
     return out;`,
  );
}

// The boxes stand where the diagram's newest layout put them: a layout
// asked for (a direction, guessed lines on or off) lands a moment later.
async function layoutLanded() {
  await waitForPage(driver, `document.querySelector('[data-testid="er-canvas"]')?.getAttribute("aria-busy") === "false"`, "the layout in place");
}

async function openLiveDiagram() {
  await fromPalette(driver, "ER diagram");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="er-box"]').length === 20`, "the 20 boxes");
}

test("a live database is drawn with declared and guessed relationships, in both directions", async (t) => {
  await saveConnection(driver, mariaDbRecord(t, { id: connId, name: "Maria ER", database: db }));
  await driver.navigate().refresh();
  await clickUsable(driver, By.css('[data-testid="conn-row"] .rowbtn'), "the connection");
  await waitForText(driver, By.css('[data-testid="object-row"] .label'), "customers", "the database's tables");
  await openLiveDiagram();

  // 14 declared keys; shipment_events, reviews and coupon_uses name six more.
  await waitForText(driver, testId("er-counts"), "20 tables · 14 foreign keys · 6 inferred");
  const edges = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="er-edge"]'), (e) => [e.dataset.inferred, e.querySelector("title").textContent]);`,
  );
  assert.equal(edges.length, 20);
  assert.ok(edges.some(([inf, title]) => inf === "false" && title === "orders.customer_id → customers.id"));
  assert.ok(
    edges.some(
      ([inf, title]) =>
        inf === "true" && title === "reviews.product_id → products.id (inferred from naming — not a declared foreign key)",
    ),
  );
  // Left to right: a parent stands left of its children.
  let pos = await boxPositions();
  assert.ok(pos.customers.x < pos.orders.x && pos.orders.x < pos.order_items.x, JSON.stringify(pos));
  await screenshotBothThemes(driver, "er-live-lr");

  await clickUsable(driver, By.css('[data-testid="er-toolbar"] button[title="Top to bottom"]'));
  await waitForPage(
    driver,
    `(() => { const y = (n) => Number(/,([-\\d.e]+)\\)/.exec(document.querySelector('[data-testid="er-box"][data-table="' + n + '"]').getAttribute("transform"))[1]);
              return y("customers") < y("orders") && y("orders") < y("order_items"); })()`,
    "parents above children",
  );
  await screenshotBothThemes(driver, "er-live-tb");

  // Switching guessed edges off removes their lines and marks.
  await clickUsable(driver, testId("er-inferred"));
  await waitForPage(driver, `document.querySelectorAll('[data-testid="er-edge"][data-inferred="true"]').length === 0`, "no guessed lines");
  await clickUsable(driver, testId("er-inferred"));
  await waitForPage(driver, `document.querySelectorAll('[data-testid="er-edge"][data-inferred="true"]').length === 6`, "the guessed lines back");
  await layoutLanded();
});

test("a moved box keeps its place after a reload", async () => {
  await layoutLanded();
  const before = await boxPositions();
  const box = await findUsable(driver, By.css('[data-testid="er-box"][data-table="tags"] rect'), "the box of tags");
  const hit = await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect(); const e = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
     return [r.x, r.y, r.width, r.height, e?.tagName, e?.closest('[data-testid="er-box"]')?.dataset.table ?? null];`,
    box,
  );
  const zoom = await driver.executeScript(
    `return Number(/scale\\(([-\\d.e]+)\\)/.exec(document.querySelector('[data-testid="er-canvas"] > g').getAttribute("transform"))[1]);`,
  );
  await driver
    .actions()
    .move({ origin: box, x: 0, y: 0 })
    .press()
    .move({ origin: Origin.POINTER, x: 120, y: -40, duration: 200 })
    .release()
    .perform();
  const moved = (await boxPositions()).tags;
  assert.ok(Math.abs(moved.x - before.tags.x - 120 / zoom) < 3, `${JSON.stringify(moved)} from ${JSON.stringify(before.tags)} at ${zoom}, hit ${JSON.stringify(hit)}`);
  assert.ok(Math.abs(moved.y - before.tags.y + 40 / zoom) < 3);

  // The layout is saved shortly after the drag; wait until the store has it.
  await driver.wait(
    async () => {
      const text = await command("er_layout", [connId, db]);
      if (!text) return false;
      const saved = JSON.parse(text);
      return saved.direction === "TB" && Math.abs(saved.pos.tags.x - moved.x) < 0.01;
    },
    BOUND,
    "the saved layout",
  );

  await driver.navigate().refresh();
  await clickUsable(driver, By.css('[data-testid="conn-row"] .rowbtn'), "the connection");
  await waitForText(driver, By.css('[data-testid="object-row"] .label'), "customers", "the database's tables");
  await openLiveDiagram();
  const after = await boxPositions();
  assert.ok(Math.abs(after.tags.x - moved.x) < 0.01 && Math.abs(after.tags.y - moved.y) < 0.01, JSON.stringify(after.tags));
  assert.equal(
    await (await findUsable(driver, By.css('[data-testid="er-toolbar"] button[title="Top to bottom"]'))).getAttribute("class").then((c) => /pressed/.test(c)),
    true,
  );
});

const downloads = () => path.join(home, "Downloads");

async function exportAs(label, ext, base = db) {
  await clickUsable(driver, testId("er-export"));
  const menu = await findUsable(driver, testId("er-export-menu"), "the export menu");
  await clickUsable(menu, button(label));
  const status = await waitForText(driver, testId("status"), new RegExp(`^Diagram saved to .*\\.${ext}$`), `${ext} saved`);
  const file = status.replace("Diagram saved to ", "");
  assert.equal(path.dirname(file), downloads());
  assert.match(path.basename(file), new RegExp(`^${base}-er-\\d+\\.${ext}$`));
  return file;
}

// The PNG's size from its header, after inflating its image data whole.
function readPng(file) {
  const bytes = readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  let at = 8;
  const idat = [];
  let size = null;
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") size = { width: data.readUInt32BE(0), height: data.readUInt32BE(4) };
    if (type === "IDAT") idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  return { ...size, raw };
}

test("every export is written to the Downloads folder", async () => {
  const mmd = readFileSync(await exportAs("Mermaid", "mmd"), "utf8");
  assert.match(mmd, /^erDiagram\n/);
  assert.ok(mmd.includes("    customers ||--o{ orders : \"customer_id\"\n"), mmd);
  assert.ok(mmd.includes("    orders ||--o| payments : \"order_id\"\n"), mmd);
  assert.ok(mmd.includes('    products ||--o{ reviews : "product_id (inferred)"\n'), mmd);

  const dbml = readFileSync(await exportAs("DBML", "dbml"), "utf8");
  assert.ok(dbml.includes("Table customers {\n  id int(11) [pk]\n  email varchar(80) [unique, not null]\n"), dbml);
  assert.ok(dbml.includes("Ref: reviews.customer_id > customers.id // inferred from naming, not a declared foreign key\n"));

  const puml = readFileSync(await exportAs("PlantUML", "puml"), "utf8");
  assert.match(puml, /^@startuml\nhide circle\nskinparam linetype ortho\n\n/);
  assert.ok(puml.includes("employees |o--o{ employees : manager_id\n"), puml);
  assert.match(puml, /@enduml\n$/);

  // Zoomed in, the canvas draws only the boxes in and near its view; the image still holds them all.
  for (let i = 0; i < 10; i++) await clickUsable(driver, buttonIn("er-toolbar", "＋"), "＋");
  const inView = (await driver.findElements(testId("er-box"))).length;
  assert.ok(inView > 0 && inView < 20, `${inView} boxes drawn zoomed in`);
  const svg = readFileSync(await exportAs("SVG image", "svg"), "utf8");
  assert.equal((await driver.findElements(testId("er-box"))).length, inView);
  assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="\d+" height="\d+" viewBox="/);
  assert.ok(!svg.includes("var(--"), "every style variable is replaced");
  assert.equal((svg.match(/data-testid="er-box"/g) ?? []).length, 20);
  const [, w, h] = /width="(\d+)" height="(\d+)"/.exec(svg);

  const png = readPng(await exportAs("PNG image", "png"));
  const k = Math.max(0.25, Math.min(2, 16000 / w, 16000 / h, Math.sqrt(240000000 / (w * h))));
  assert.equal(png.width, Math.ceil(w * k));
  assert.equal(png.height, Math.ceil(h * k));
  // Filter byte plus four bytes a pixel on every row.
  assert.equal(png.raw.length, png.height * (1 + 4 * png.width));
  assert.equal(readdirSync(downloads()).length, 5);
});

const PG_DUMP = `--
-- PostgreSQL database dump
--
SET statement_timeout = 0;
SET client_encoding = 'UTF8';
SELECT pg_catalog.set_config('search_path', '', false);

CREATE TABLE public.authors (
    id integer NOT NULL,
    name character varying(100) NOT NULL
);
ALTER TABLE public.authors OWNER TO postgres;

CREATE SEQUENCE public.authors_id_seq AS integer START WITH 1 INCREMENT BY 1 NO MINVALUE NO MAXVALUE CACHE 1;

CREATE TABLE public.books (
    id integer NOT NULL,
    author_id integer NOT NULL,
    title text NOT NULL,
    isbn character varying(13)
);

ALTER TABLE ONLY public.authors
    ADD CONSTRAINT authors_pkey PRIMARY KEY (id);
ALTER TABLE ONLY public.books
    ADD CONSTRAINT books_pkey PRIMARY KEY (id);
ALTER TABLE ONLY public.books
    ADD CONSTRAINT books_author_id_fkey FOREIGN KEY (author_id) REFERENCES public.authors(id);
`;

test("a pasted pg_dump is drawn with the dialect found automatically", async () => {
  await fromPalette(driver, "ER diagram from SQL…");
  const text = await findUsable(driver, testId("er-sql-text"), "the SQL panel");
  await waitForText(driver, testId("er-note"), "Paste CREATE TABLE statements, or open a .sql file, and press Draw.");
  assert.equal(await (await findUsable(driver, testId("er-dialect"), "the dialect")).getAttribute("value"), "auto");
  assert.equal(await driver.findElement(testId("er-draw")).isEnabled(), false);
  // Line ends typed as Enter presses, as a paste would put them.
  await text.sendKeys(PG_DUMP.split("\n").join(Key.ENTER));
  await clickUsable(driver, testId("er-draw"));
  await waitForPage(driver, `document.querySelectorAll('[data-testid="er-box"]').length === 2`, "two boxes");
  await waitForText(driver, testId("er-parse"), /^2 tables from 10 statements · read as /);
  await waitForText(driver, testId("er-counts"), "2 tables · 1 foreign keys");
  const edge = await driver.executeScript(`return document.querySelector('[data-testid="er-edge"] title').textContent;`);
  assert.equal(edge, "books.author_id → authors.id");
  await screenshot(driver, "er-pasted-pg-dump");

  await clickUsable(driver, testId("er-export"));
  await clickUsable(await findUsable(driver, testId("er-export-menu"), "the export menu"), button("Mermaid"));
  const status = await waitForText(driver, testId("status"), /^Diagram saved to .*schema-er-\d+\.mmd$/);
  assert.ok(existsSync(status.replace("Diagram saved to ", "")));
});

// What an SVG file's boxes and lines hold, as Python's ElementTree (over
// expat, which keeps to XML 1.0) reads them; a file it cannot read fails.
function readSvg(file) {
  const script = `
import json, sys, xml.etree.ElementTree as ET
svg = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
def box(g):
    return {"table": g.get("data-table"), "title": g.find(svg + "title").text,
            "texts": [t.text or "" for t in g.iter(svg + "text")]}
groups = list(root.iter(svg + "g"))
print(json.dumps({"width": int(root.get("width")), "height": int(root.get("height")),
                  "boxes": [box(g) for g in groups if g.get("data-testid") == "er-box"],
                  "edges": [g.find(svg + "title").text for g in groups if g.get("data-testid") == "er-edge"]}))
`;
  const read = spawnSync("python3", ["-c", script, file], { encoding: "utf8" });
  assert.equal(read.status, 0, `the XML parser refused ${file}: ${read.stderr}`);
  return JSON.parse(read.stdout);
}

// How the diagram shows a name: each C0 control as its control picture, a noncharacter as U+FFFD.
const shown = (name) =>
  name.replace(/[\x00-\x1F]/g, (c) => String.fromCharCode(0x2400 + c.charCodeAt(0))).replace(/[\uFFFE\uFFFF]/g, "\uFFFD");

test("names holding control characters are drawn visibly and exported as well-formed SVG and as PNG", async (t) => {
  await saveConnection(driver, mariaDbRecord(t, { id: `${connId}-names`, name: "Maria names", database: namesDb }));
  await driver.navigate().refresh();
  await connectTo(driver, "Maria names", namesDb);
  await fromPalette(driver, "ER diagram");
  await waitForText(driver, testId("er-counts"), "4 tables · 1 foreign keys");
  await waitForPage(driver, `document.querySelectorAll('[data-testid="er-box"]').length === 4`, "the 4 boxes");
  await screenshot(driver, "er-control-names");

  // On the canvas: each box as its header, tooltip and rows show it.
  const onScreen = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[data-testid="er-box"]'), (g) => ({
       table: g.dataset.table,
       title: g.querySelector("title").textContent,
       texts: Array.from(g.querySelectorAll("text"), (t) => t.textContent),
     }));`,
  );
  const tables = [ESC_TABLE, "bel\x07", "bs\x08", "nc\uFFFE\uFFFF"];
  assert.deepEqual(onScreen.map((b) => b.table).sort(), [...tables].sort());
  const escBox = onScreen.find((b) => b.table === ESC_TABLE);
  assert.equal(escBox.texts[0], `esc\u241B<&"'>`);
  assert.equal(escBox.title, `esc\u241B<&"'> — double-click to open`);
  assert.deepEqual(escBox.texts.slice(-2), ["kind", "enum('a\u241Bb','\u2407')?"]);
  const bsBox = onScreen.find((b) => b.table === "bs\x08");
  assert.deepEqual(
    bsBox.texts.filter((_, i) => i > 0 && i % 2 === 1),
    C0.map((c) => `c${String.fromCharCode(0x2400 + c.charCodeAt(0))}x`),
  );
  assert.equal(onScreen.find((b) => b.table === "nc\uFFFE\uFFFF").texts[0], "nc\uFFFD\uFFFD");

  // The file reads back, and holds what the canvas shows.
  const svg = readSvg(await exportAs("SVG image", "svg", namesDb));
  assert.deepEqual(svg.boxes.map((b) => b.table).sort(), tables.map(shown).sort());
  for (const box of onScreen) {
    assert.deepEqual(
      svg.boxes.find((b) => b.table === shown(box.table)),
      { ...box, table: shown(box.table) },
      box.table,
    );
  }
  assert.deepEqual(svg.edges, [`bel\u2407.esc\u241B_id → esc\u241B<&"'>.id`]);

  const png = readPng(await exportAs("PNG image", "png", namesDb));
  const [w, h] = [svg.width, svg.height];
  const k = Math.max(0.25, Math.min(2, 16000 / w, 16000 / h, Math.sqrt(240000000 / (w * h))));
  assert.equal(png.width, Math.ceil(w * k));
  assert.equal(png.height, Math.ceil(h * k));
  assert.equal(png.raw.length, png.height * (1 + 4 * png.width));
});
