import { describe, expect, it } from "vitest";
import {
  backupPath,
  connectionColour,
  createDatabaseSql,
  isLocalHost,
  newConnectionDefaults,
  randomId,
  toConnConfig,
} from "../src/lib/shared";

describe("isLocalHost", () => {
  it.each([
    ["", true],
    ["  ", true],
    ["localhost", true],
    [" LOCALHOST ", true],
    ["127.0.0.1", true],
    ["::1", true],
    ["0.0.0.0", true],
    ["127.0.0.2", false],
    ["db.example.com", false],
    ["localhost.localdomain", false],
  ])("%j → %s", (host, local) => {
    expect(isLocalHost(host)).toBe(local);
  });
});

describe("toConnConfig", () => {
  it("sends the 19 fields in the back end's order", () => {
    const entry = { ...newConnectionDefaults(), connected: true, version: "8.0" };
    expect(Object.keys(toConnConfig(entry))).toEqual([
      "id",
      "name",
      "host",
      "port",
      "username",
      "password",
      "database",
      "environment",
      "read_only",
      "require_tls",
      "color",
      "engine",
      "path",
      "ssh_enabled",
      "ssh_host",
      "ssh_port",
      "ssh_username",
      "ssh_key_path",
      "statement_timeout_secs",
    ]);
  });

  it.each([
    [{ port: "3310" }, { port: 3310 }],
    [{ port: "abc" }, { port: 0 }],
    [{ ssh_port: -5 }, { ssh_port: 0 }],
    [{ ssh_port: "" }, { ssh_port: 0 }],
    [{ statement_timeout_secs: -1 }, { statement_timeout_secs: 0 }],
    [{ statement_timeout_secs: "30" }, { statement_timeout_secs: 30 }],
    [{ statement_timeout_secs: 1.5 }, { statement_timeout_secs: 1.5 }],
    [
      { read_only: 1, require_tls: "", ssh_enabled: "yes" },
      { read_only: true, require_tls: false, ssh_enabled: true },
    ],
    [{}, { engine: "ZeradEza", environment: "Dev", path: "", ssh_host: "", ssh_username: "", ssh_key_path: "" }],
  ])("coerces %j", (input, expected) => {
    expect(toConnConfig({ id: "x", ...(input as object) })).toMatchObject(expected);
  });

  it("keeps fields the engine hides", () => {
    const config = toConnConfig({ id: "a", engine: "Sqlite", host: "10.0.0.1", port: 3306, path: "/tmp/x.db" });
    expect(config).toMatchObject({ host: "10.0.0.1", port: 3306, path: "/tmp/x.db" });
  });
});

describe("newConnectionDefaults", () => {
  it("starts a local ZeradEZA connection as root on 3307", () => {
    const entry = newConnectionDefaults();
    expect(entry).toMatchObject({
      host: "127.0.0.1",
      port: 3307,
      username: "root",
      environment: "Dev",
      engine: "ZeradEza",
      ssh_port: 22,
      read_only: false,
      require_tls: false,
      ssh_enabled: false,
      connected: false,
      encrypted: false,
      localTransport: true,
      statement_timeout_secs: 0,
      databases: [],
      name: "",
      password: "",
      color: "",
    });
    expect(entry.id).not.toBe(newConnectionDefaults().id);
  });
});

describe("randomId", () => {
  it("is up to 8 base-36 characters", () => {
    for (let i = 0; i < 50; i++) expect(randomId()).toMatch(/^[0-9a-z]{1,8}$/);
  });
});

describe("connectionColour", () => {
  it.each([
    [{ color: "#7aa2f7", environment: "Prod" }, "#7aa2f7"],
    [{ color: "", environment: "Prod" }, "var(--red)"],
    [{ color: "", environment: "Staging" }, "var(--amber)"],
    [{ color: "", environment: "Dev" }, "var(--green)"],
  ] as const)("%j → %s", (conn, colour) => {
    expect(connectionColour(conn)).toBe(colour);
  });
});

describe("backupPath", () => {
  it.each([
    ["2026-03-05T14:07:09Z", "/var/lib/zeradeza/backup-2026-03-05-14-07-09.zbk"],
    // Local time two hours ahead of UTC still names the UTC moment.
    ["2026-12-31T23:59:59-02:00", "/var/lib/zeradeza/backup-2027-01-01-01-59-59.zbk"],
    ["0999-01-02T03:04:05Z", "/var/lib/zeradeza/backup-0999-01-02-03-04-05.zbk"],
  ])("%s gives %s", (moment, path) => {
    expect(backupPath(new Date(moment))).toBe(path);
  });
});

describe("createDatabaseSql", () => {
  it.each([
    ["sales", "CREATE DATABASE `sales`"],
    ["we`ird", "CREATE DATABASE `we``ird`"],
    ["a b; DROP DATABASE x", "CREATE DATABASE `a b; DROP DATABASE x`"],
  ])("%j", (name, sql) => {
    expect(createDatabaseSql(name, "MariaDb")).toBe(sql);
  });

  it("doubles backslashes in the name on ClickHouse only", () => {
    expect(createDatabaseSql("x\\", "MariaDb")).toBe("CREATE DATABASE `x\\`");
    expect(createDatabaseSql("x\\", "ClickHouse")).toBe("CREATE DATABASE `x\\\\`");
  });
});
