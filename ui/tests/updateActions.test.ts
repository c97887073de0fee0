// The update flow and the error-help settings on the real state object, with
// the back end played by a mocked command client. Update failures go to the
// status line and never to the global error.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    check_update: vi.fn(),
    install_update: vi.fn(),
    download_update: vi.fn(),
    open_update: vi.fn(),
    diagnose_settings: vi.fn(),
    set_diagnose_settings: vi.fn(),
    set_diagnose_key: vi.fn(),
  },
}));

import { api, type UpdateCheck } from "../src/generated/bindings";
import { CommandError } from "../src/lib/tirlo/wire";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";

const mocked = vi.mocked(api);

const NEWER: UpdateCheck = {
  current: "0.12.0",
  latest: "0.13.0",
  available: true,
  filename: "zeradeza-client-0.13.0-linux-x86_64.tar.gz",
  url: "https://zeradeza.com/downloads/sql-client/zeradeza-client-0.13.0-linux-x86_64.tar.gz",
  size: 1024,
  sha256: "ab",
  signed: true,
};
const CURRENT: UpdateCheck = {
  current: "0.12.0",
  latest: "0.12.0",
  available: false,
  filename: null,
  url: null,
  size: null,
  sha256: null,
  signed: true,
};
const UNREACHABLE = new CommandError("check_update", "command failed: could not reach the update server: refused");

beforeEach(() => {
  vi.resetAllMocks();
  appState.update = null;
  appState.updateBusy = false;
  appState.updateDismissed = false;
  appState.updateFile = null;
  appState.diagnose = null;
  appState.error = "";
  appState.status = "Ready.";
});

describe("checking for updates", () => {
  it.each([
    ["finds nothing", () => mocked.check_update.mockResolvedValue(CURRENT)],
    ["fails", () => mocked.check_update.mockRejectedValue(UNREACHABLE)],
  ])("a quiet check that %s shows nothing", async (_name, answer) => {
    answer();
    await actions.checkUpdate();
    expect(appState.update).toBeNull();
    expect(appState.status).toBe("Ready.");
    expect(appState.error).toBe("");
  });

  it("an asked-for check with nothing newer says so and hides an old banner", async () => {
    appState.update = NEWER;
    mocked.check_update.mockResolvedValue(CURRENT);
    await actions.checkUpdate({ silent: false });
    expect(appState.update).toBeNull();
    expect(appState.status).toBe("You're up to date — v0.12.0 is the latest.");
  });

  it("an asked-for check that fails reports it in the status line", async () => {
    mocked.check_update.mockRejectedValue(UNREACHABLE);
    await actions.checkUpdate({ silent: false });
    expect(appState.status).toBe(
      'Update check failed: tirlo command "check_update" failed: command failed: could not reach the update server: refused',
    );
    expect(appState.error).toBe("");
  });

  it("Later hides the banner until a check finds the update again", async () => {
    mocked.check_update.mockResolvedValue(NEWER);
    await actions.checkUpdate();
    expect(appState.update).toEqual(NEWER);
    actions.dismissUpdate();
    expect(appState.updateDismissed).toBe(true);
    await actions.checkUpdate();
    expect(appState.updateDismissed).toBe(false);
  });
});

describe("installing", () => {
  beforeEach(() => {
    appState.update = NEWER;
  });

  it("installs and says the program restarts; a second click meanwhile does nothing", async () => {
    let finish!: (word: string) => void;
    mocked.install_update.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const first = actions.installUpdate();
    expect(appState.updateBusy).toBe(true);
    expect(appState.status).toBe("Downloading and installing v0.13.0…");
    await actions.installUpdate();
    expect(mocked.install_update).toHaveBeenCalledTimes(1);
    finish("installing");
    await first;
    expect(appState.status).toBe("Update installed — restarting…");
    expect(appState.updateBusy).toBe(false);
  });

  it("a refused install downloads the package, opens it and reports where it is", async () => {
    const path = "/home/u/Downloads/zeradeza-client-0.13.0-linux-x86_64.tar.gz";
    mocked.install_update.mockRejectedValue(
      new CommandError("install_update", "command failed: no write permission for /opt/zc — downloading instead"),
    );
    let statusWhileDownloading = "";
    mocked.download_update.mockImplementation(async () => {
      statusWhileDownloading = appState.status;
      return path;
    });
    mocked.open_update.mockResolvedValue(null);
    await actions.installUpdate();
    expect(statusWhileDownloading).toBe(
      'Installing automatically failed (tirlo command "install_update" failed: command failed: no write permission for /opt/zc — downloading instead). Downloading…',
    );
    expect(mocked.open_update).toHaveBeenCalledWith(path);
    expect(appState.updateFile).toBe(path);
    expect(appState.status).toBe(`Downloaded to ${path}.`);
    expect(appState.error).toBe("");
  });

  it.each([
    [
      "the download",
      () =>
        mocked.download_update.mockRejectedValue(
          new CommandError("download_update", "command failed: checksum mismatch"),
        ),
    ],
    [
      "opening it",
      () => {
        mocked.download_update.mockResolvedValue("/tmp/x.tar.gz");
        mocked.open_update.mockRejectedValue(new CommandError("open_update", "command failed: checksum mismatch"));
      },
    ],
  ])("when %s fails too, the status says the download failed", async (_name, arrange) => {
    mocked.install_update.mockRejectedValue(new CommandError("install_update", "command failed: tar: missing"));
    arrange();
    await actions.installUpdate();
    expect(appState.status).toMatch(
      /^Download failed: tirlo command "(download|open)_update" failed: command failed: checksum mismatch$/,
    );
    expect(appState.updateBusy).toBe(false);
    expect(appState.error).toBe("");
  });
});

describe("error-help settings", () => {
  it("switching explanations off saves and shows the stored state", async () => {
    mocked.set_diagnose_settings.mockResolvedValue({ enabled: false, key_set: true });
    await actions.saveDiagnoseSettings({ enabled: false, key_set: true });
    expect(appState.diagnose).toEqual({ enabled: false, key_set: true });
    expect(appState.status).toBe("Settings saved.");
  });

  it.each([
    [true, "Nimbrel key stored in the keychain."],
    [false, "Nimbrel key removed."],
  ])("a key answered %s reloads the settings and says %s", async (answer, status) => {
    mocked.set_diagnose_key.mockResolvedValue(answer);
    mocked.diagnose_settings.mockResolvedValue({ enabled: true, key_set: answer });
    expect(await actions.saveDiagnoseKey(answer ? "nk-1" : "")).toBe(answer);
    expect(appState.diagnose).toEqual({ enabled: true, key_set: answer });
    expect(appState.status).toBe(status);
  });

  it("a keychain failure answers false and becomes the global error", async () => {
    mocked.set_diagnose_key.mockRejectedValue(new CommandError("set_diagnose_key", "command failed: keychain locked"));
    expect(await actions.saveDiagnoseKey("nk-1")).toBe(false);
    expect(appState.error).toBe(
      'CommandError: tirlo command "set_diagnose_key" failed: command failed: keychain locked',
    );
  });
});
