// How fast long scripts run: each script pasted into the query editor of the
// real window and run, timed from the click on Run to the run's account in
// the status line (the request, the run, the answer and its showing),
// beside a build of an earlier version of the program (ZC_BENCH_PREVIOUS
// names its program host; without it that column is left out) and the
// engine's own client on the same text: the mariadb client over TLS, and
// sqlite3 on the file. Each run of each of the three starts on a fresh
// fixture; they take turns in rounds, so a change in the machine's load
// falls on all of them alike, and each figure is the median of its rounds'.
// MariaDB runs over TLS for all three. Prints each round, the table of
// medians, each program's ratio to the client and the load average. Needs
// the test services' settings.
//
//   node bench/script-pace.mjs [rounds] [script names, comma-separated]
// ZC_E2E_PROGRAM names the program host (default: the release build's when
// it is built, else the debug build's).
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const releaseHost = path.join(
    repo,
    "build/release/tests/e2e/program_host/zc_e2e_program_host",
);
if (!process.env.ZC_E2E_PROGRAM && existsSync(releaseHost))
    process.env.ZC_E2E_PROGRAM = releaseHost;
const {
    PROGRAM_BINARY,
    connectTo,
    connectionRecord,
    freshHome,
    homeEnv,
    keychainAccount,
    mariadbRoot,
    pageCommand,
    saveConnections,
    findUsable,
    testId,
} = await import("../tests/program.mjs");
const { startSession } = await import("../tests/harness.mjs");

const env = process.env;
const rounds = Number(process.argv[2] ?? 3);
const only = process.argv[3] ? new Set(process.argv[3].split(",")) : null;
const median = (values) =>
    [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const STATEMENTS = 5000;

const database = `bench_pace_${process.pid}`;
const scratch = path.join(
    env.ZC_SCRATCH_DIR ?? "/tmp",
    `bench-pace-${process.pid}`,
);
mkdirSync(scratch, { recursive: true });
const sqliteFile = path.join(scratch, "pace.db");

const lines = (count, line) =>
    Array.from({ length: count }, (_, i) => line(i + 1)).join("\n");
const MARIADB_TABLE = `DROP TABLE IF EXISTS ${database}.pace;
  CREATE TABLE ${database}.pace (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB;`;
const SQLITE_TABLE =
    "DROP TABLE IF EXISTS pace; CREATE TABLE pace (id INTEGER PRIMARY KEY, v INTEGER NOT NULL);";

// Each script, on the connection it runs on ("dev" and "prod" are MariaDB
// connections saved as such, "file" the SQLite file), with the fixture it
// starts from.
const SCRIPTS = [
    {
        name: "inserts",
        label: "MariaDB: 5,000 single-row INSERTs, autocommit",
        on: "dev",
        fixture: MARIADB_TABLE,
        sql: lines(STATEMENTS, (i) => `INSERT INTO pace VALUES (${i}, ${i});`),
    },
    {
        name: "inserts-in-transaction",
        label: "the same inside START TRANSACTION … COMMIT",
        on: "dev",
        fixture: MARIADB_TABLE,
        sql: `START TRANSACTION;\n${lines(STATEMENTS, (i) => `INSERT INTO pace VALUES (${i}, ${i});`)}\nCOMMIT;`,
    },
    {
        name: "updates-of-no-row",
        label: "START TRANSACTION; 5,000 UPDATEs that match no row; COMMIT",
        on: "dev",
        fixture: MARIADB_TABLE,
        sql: `START TRANSACTION;\n${lines(STATEMENTS, (i) => `UPDATE pace SET v = ${i} WHERE id = ${i};`)}\nCOMMIT;`,
    },
    {
        name: "variables",
        label: "5,000 pairs SET @x = n; SELECT @x, production connection, unconfirmed",
        on: "prod",
        fixture: MARIADB_TABLE,
        sql: lines(STATEMENTS, (i) => `SET @x = ${i};\nSELECT @x;`),
    },
    {
        name: "multi-row-inserts",
        label: "500 INSERTs of 100 rows each",
        on: "dev",
        fixture: MARIADB_TABLE,
        sql: lines(500, (i) => {
            const rows = Array.from(
                { length: 100 },
                (_, j) => `(${(i - 1) * 100 + j + 1}, ${j})`,
            );
            return `INSERT INTO pace VALUES ${rows.join(", ")};`;
        }),
    },
    {
        name: "sqlite-inserts",
        label: "SQLite: 5,000 INSERTs inside BEGIN … COMMIT",
        on: "file",
        fixture: SQLITE_TABLE,
        sql: `BEGIN;\n${lines(STATEMENTS, (i) => `INSERT INTO pace VALUES (${i}, ${i});`)}\nCOMMIT;`,
    },
    {
        name: "sqlite-updates-of-no-row",
        label: "SQLite: 5,000 UPDATEs of no row inside BEGIN … COMMIT",
        on: "file",
        fixture: SQLITE_TABLE,
        sql: `BEGIN;\n${lines(STATEMENTS, (i) => `UPDATE pace SET v = ${i} WHERE id = ${i};`)}\nCOMMIT;`,
    },
]
    .map((script) => ({
        ...script,
        statements: script.sql.split(";").length - 1,
    }))
    .filter((script) => !only || only.has(script.name));

function makeFixture(script) {
    if (script.on === "file") {
        const made = spawnSync("sqlite3", [sqliteFile, script.fixture], {
            encoding: "utf8",
        });
        if (made.status !== 0) throw new Error(`sqlite3: ${made.stderr}`);
    } else {
        mariadbRoot(script.fixture);
    }
}

// The engine's own client on the script's text, in milliseconds: mariadb
// over TLS, as the programs connect, or sqlite3 on the file.
function runClient(script) {
    const file = path.join(scratch, `${script.name}.sql`);
    writeFileSync(file, script.sql);
    const command =
        script.on === "file"
            ? ["sqlite3", "-bail", sqliteFile]
            : [
                  "mariadb",
                  "--ssl",
                  "-h",
                  env.ZC_MARIADB_HOST,
                  "-P",
                  env.ZC_MARIADB_PORT,
                  "-u",
                  env.ZC_MARIADB_USER,
                  `-p${env.ZC_MARIADB_PASSWORD}`,
                  database,
              ];
    const started = process.hrtime.bigint();
    const ran = spawnSync(
        "sh",
        ["-c", `"$@" < "${file}" > /dev/null`, "client", ...command],
        { encoding: "utf8" },
    );
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (ran.status !== 0)
        throw new Error(`${command[0]} failed: ${ran.stderr}`);
    return ms;
}

// Pastes the script into the editor, clicks Run and answers the time from
// the click to the status line's account of the run, as the page's clock
// reads it when the line changes; a run that failed throws with its error.
const RUN = `
  const done = arguments[arguments.length - 1];
  const script = arguments[0];
  (async () => {
    const content = document.querySelector('[data-testid="query-tab"] .cm-content');
    content.focus();
    // The editor's own select-all, then a paste over it.
    content.dispatchEvent(
      new KeyboardEvent("keydown", { key: "a", code: "KeyA", ctrlKey: true, bubbles: true, cancelable: true }),
    );
    const data = new DataTransfer();
    data.setData("text/plain", script);
    content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    // The editor draws only the lines in view, and the paste leaves the
    // view at its end.
    const lastLine = script.slice(script.lastIndexOf("\\n") + 1);
    const shown = () => Array.from(content.querySelectorAll(".cm-line"), (line) => line.textContent);
    while (shown().at(-1) !== lastLine) await new Promise((resolve) => requestAnimationFrame(resolve));
    const status = document.querySelector('[data-testid="status"]');
    // The click sets "Running…"; the run's account replaces it.
    let running = false;
    const ended = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        const now = status.textContent.trim();
        if (now === "Running…") {
          running = true;
        } else if (running) {
          watch.disconnect();
          resolve(performance.now());
        }
      });
      watch.observe(status, { childList: true, subtree: true, characterData: true });
    });
    const started = performance.now();
    document.querySelector('[data-testid="run"]').click();
    const end = await ended;
    const error = document.querySelector('[data-testid="query-error"]')?.textContent ?? "";
    return { ms: end - started, status: status.textContent.trim(), error };
  })().then(done, (error) => done({ error: String(error) }));`;

// One program (the one under test or the earlier build) with its three
// connections, on a home folder of its own.
async function startOne(name, binary) {
    const home = freshHome(`pace-${name}`);
    const session = await startSession({
        binary,
        browserName: "zeradeza-e2e",
        env: homeEnv(home),
        ready: `document.querySelector('[data-testid="sidebar"]') !== null`,
    });
    await session.driver
        .manage()
        .window()
        .setRect({ width: 1280, height: 800 });
    const mariadb = (fields) =>
        connectionRecord({
            host: env.ZC_MARIADB_HOST,
            port: Number(env.ZC_MARIADB_PORT),
            username: env.ZC_MARIADB_USER,
            password: env.ZC_MARIADB_PASSWORD,
            engine: "MariaDb",
            database,
            ...fields,
        });
    const ids = {
        dev: `pace-dev-${name}-${process.pid}`,
        prod: `pace-prod-${name}-${process.pid}`,
    };
    const records = [
        mariadb({ id: ids.dev, name: "Pace dev" }),
        mariadb({ id: ids.prod, name: "Pace prod", environment: "Prod" }),
        connectionRecord({
            id: `pace-file-${name}-${process.pid}`,
            name: "Pace file",
            engine: "Sqlite",
            path: sqliteFile,
        }),
    ];
    await saveConnections(session.driver, records);
    return { name, home, session, ids, current: null };
}

const NAMES = {
    dev: ["Pace dev", database],
    prod: ["Pace prod", database],
    file: ["Pace file", "main"],
};

async function runProgram(program, script) {
    const { driver } = program.session;
    if (program.current !== script.on) {
        await connectTo(driver, ...NAMES[script.on]);
        await findUsable(driver, testId("query-tab"), "the query tab");
        program.current = script.on;
    }
    const outcome = await driver.executeAsyncScript(RUN, script.sql);
    if (outcome.error)
        throw new Error(
            `${program.name}: ${script.name}: ${outcome.error} (${outcome.status})`,
        );
    // The whole script ran, not what the editor held before.
    const counted = Number(
        /^([\d,]+) statement/.exec(outcome.status)?.[1].replaceAll(",", ""),
    );
    if (counted !== script.statements)
        throw new Error(
            `${program.name}: ${script.name}: the run says "${outcome.status}", not ${script.statements} statements`,
        );
    return outcome.ms;
}

mariadbRoot(
    `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database};`,
);
makeFixture({ on: "file", fixture: SQLITE_TABLE });
const programs = [await startOne("now", PROGRAM_BINARY)];
if (env.ZC_BENCH_PREVIOUS)
    programs.push(await startOne("previous", env.ZC_BENCH_PREVIOUS));
try {
    const table = [];
    for (const script of SCRIPTS) {
        const times = Object.fromEntries([
            ...programs.map((p) => [p.name, []]),
            ["client", []],
        ]);
        for (let round = 1; round <= rounds; round++) {
            for (const program of programs) {
                makeFixture(script);
                times[program.name].push(await runProgram(program, script));
            }
            makeFixture(script);
            times.client.push(runClient(script));
            console.log(
                `${script.name} round ${round}: ` +
                    Object.entries(times)
                        .map(
                            ([who, ms]) =>
                                `${who} ${(ms.at(-1) / 1000).toFixed(3)} s`,
                        )
                        .join(", "),
            );
        }
        table.push({
            script,
            medians: Object.fromEntries(
                Object.entries(times).map(([who, ms]) => [who, median(ms)]),
            ),
        });
    }
    console.log(`\nprogram: ${path.relative(repo, PROGRAM_BINARY)}`);
    if (env.ZC_BENCH_PREVIOUS)
        console.log(`previous: ${env.ZC_BENCH_PREVIOUS}`);
    console.log(`medians of ${rounds} rounds, seconds:`);
    const columns = [...programs.map((p) => p.name), "client"];
    console.log(
        `| script | ${columns.join(" | ")} | now / client |${env.ZC_BENCH_PREVIOUS ? " now / previous |" : ""}`,
    );
    for (const { script, medians } of table) {
        const cells = columns.map((who) => (medians[who] / 1000).toFixed(3));
        const ratios = [(medians.now / medians.client).toFixed(2)];
        if (env.ZC_BENCH_PREVIOUS)
            ratios.push((medians.now / medians.previous).toFixed(2));
        console.log(
            `| ${script.label} | ${cells.join(" | ")} | ${ratios.join(" | ")} |`,
        );
    }
    console.log(
        `load average: ${loadavg()
            .map((v) => v.toFixed(2))
            .join(" ")}`,
    );
} finally {
    for (const program of programs) {
        await program.session.stop().catch(() => {});
        for (const id of Object.values(program.ids).concat([
            `pace-file-${program.name}-${process.pid}`,
        ]))
            spawnSync("secret-tool", ["clear", ...keychainAccount(id)]);
        rmSync(program.home, { recursive: true, force: true });
    }
    rmSync(scratch, { recursive: true, force: true });
    mariadbRoot(`DROP DATABASE IF EXISTS ${database}`);
}
