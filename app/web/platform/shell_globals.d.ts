// The globals that the desktop shell injects into its web view, and the hub's marker. Only the
// modules of this folder read them; everything else asks the host tests and the bridge functions.

/** The shell's command bridge: calls native commands and delivers native callbacks. */
interface OvikShellBridge {
  /** Runs one native command; resolves with its JSON result, rejects with its one-sentence error. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Registers a function the native side may call back (events, progress); answers its id. */
  registerCallback(callback: (message: unknown) => void): number;
  unregisterCallback(id: number): void;
}

interface Window {
  __OVIK_SHELL__?: OvikShellBridge;
  /** Set by the shell before any page script runs, also where the bridge is injected later. */
  __OVIK_DESKTOP__?: boolean;
  /** What the OS-information add-on tells the page about the computer. */
  __OVIK_OS__?: {arch?: string};
  /** Inserted by the hub into every index page of the web app it serves on the LAN. */
  __SW_HUB_SERVED__?: unknown;
}
