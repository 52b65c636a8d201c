// A router's SSH side as the desktop app's router commands see it, for the fake desktop bridge:
// each command answers the text, or fails with the sentence, that its Part fixes for the app (the
// probe lines, the flash markers, the enrolment and GPS messages, the serial listing, the USB GPS
// tool's output and the lockdown listing). The router's state (its firmware, the agent's
// configuration file, its firewall) changes as the real one would.

import {config} from '../../base/config';
import type {NativeArgs} from '../../platform/native_commands';
import type {SshCommand, SshDevice} from '../virtual_lan';
import {FakeFirewall} from './fake_firewall';

const CONF_MARKER = 'OVIK_EOF_7f3a';
const TOKEN_LINE = /^DEVICE_TOKEN="[A-Za-z0-9_-]+"$/;

export const SSH_TEXTS = {
  wrongPassword:
    'The router refused the admin password over SSH — check the password, and that SSH access is enabled on the LAN.',
  readerMismatch:
    "This app's copy of the Saltwhistler OS handoff reader does not match its pinned checksum — refusing to run it.",
  notSwOs: 'This router is not running Saltwhistler OS — install Saltwhistler OS on it first (below).',
  noAgent: "This router's Saltwhistler OS has no hub-lite — update Saltwhistler OS and try again.",
  notWritten: 'The new key was not written to the router — nothing changed on it.',
  connected: 'Connected — the router now reports on its own.',
  keyInPlace: "Key in place. The router hasn't started reporting yet — it should within a minute.",
  gpsApplied: 'GPS receiver setting applied — the agent restarts and uses it on its next fix.',
  gpsNoConf: "The reporting agent isn't installed on this router yet — set up cloud reporting first.",
  lockdownUnconfirmed:
    'The router did not confirm the change — its firewall state is unknown. Reload to see what is actually applied.',
} as const;

/** The configuration check of the app's agent commands: a message, or null. */
export function checkHubLiteConfig(text: string): string | null {
  if (text.trim() === '') return 'No hub-lite configuration was supplied.';
  if (text.includes(CONF_MARKER)) return 'The configuration contains a reserved marker and cannot be written.';
  if (!text.split('\n').some((line) => TOKEN_LINE.test(line.trim())))
    return 'The configuration carries no device token.';
  return null;
}

export class FakeRouterSsh {
  password = 'goodlife';
  board = 'glinet,gl-x750';
  glVersion = '4.3.7';
  memAvailable = 80 * 1024 * 1024;
  swOs = false;
  /** The station interface the router gets its internet from, when it has one. */
  uplink: {ssid: string} | null = null;
  agentInstalled = false;
  agentRunning = true;
  /** /etc/ovik-hub-lite.conf; null when there is none. */
  conf: string | null = null;
  serialPorts: string[] = ['/dev/ttyUSB0', '/dev/ttyUSB1', '/dev/ttyUSB2', '/dev/ttyUSB3'];
  /** What `ovik-setup-usb-gps` prints, by its force flag. */
  usbGpsOutput: (force: boolean) => string = () =>
    '[usb-gps] drivers installed\n[usb-gps] OK — receiving NMEA on /dev/ttyACM0\n';
  /** The hand-off reader's summary lines. */
  handoffSummary =
    "lan 192.168.8.1/255.255.255.0\nap 'Saltwhistler' psk2 key:13B\ntarball:\netc/sw/site.json\netc/ovik-hub-lite.conf";
  readerSha256 = config.routerOs.handoffReaderSha256;
  readonly firewall = new FakeFirewall();
  /** The flashes started, with their arguments. */
  readonly flashes: NativeArgs<'sw_os_flash'>[] = [];
  /** Called when a real flash started (the router reboots into Saltwhistler OS). */
  onFlash: (args: NativeArgs<'sw_os_flash'>) => void = () => {};

  readonly device: SshDevice = (command, args) => this.run(command, args);

  private run(command: SshCommand, args: Record<string, unknown>): string {
    if (args.password !== this.password) throw SSH_TEXTS.wrongPassword;
    switch (command) {
      case 'sw_os_probe':
        return this.probe();
      case 'sw_os_flash':
        return this.flash(args as unknown as NativeArgs<'sw_os_flash'>);
      case 'enroll_sw_os_hub_lite':
        return this.enrol(String(args.config));
      case 'set_hub_lite_gps_device':
        return this.gpsDevice(args.device as string | null);
      case 'list_router_serial_ports': {
        const atPort = /^AT_PORT=(.*)$/m.exec(this.conf ?? '')?.[1] ?? '';
        const ports = [...this.serialPorts].sort((a, b) =>
          a.includes('ACM') === b.includes('ACM') ? 0 : a.includes('ACM') ? -1 : 1,
        );
        return `${ports.map((p) => `${p}\n`).join('')}OVIK_AT_PORT=${atPort}\n`;
      }
      case 'setup_usb_gps':
        return this.usbGpsOutput(args.force === true);
      case 'apply_lockdown':
        return this.applyLockdown(args.catchAll === true, args.allowMacs as string[]);
      case 'read_lockdown':
        return this.firewall.listing();
    }
  }

  private probe(): string {
    // Names go out escaped, as the router's probe line prints them.
    const escaped = (name: string) => name.replace(/\\/g, '\\\\').replace(/\r/g, '\\r').replace(/\n/g, '\\n');
    const lines = [
      `SW_BOARD=${escaped(this.board)}`,
      `SW_GLVERSION=${this.swOs ? '' : escaped(this.glVersion)}`,
      `SW_MEM=${this.memAvailable}`,
    ];
    if (this.swOs) lines.push('SW_OS=1');
    if (this.uplink) lines.push('SW_UPLINK=wifi', `SW_UPLINK_SSID=${escaped(this.uplink.ssid)}`);
    else lines.push('SW_UPLINK=none');
    lines.push('SW_PROBE_OK');
    return `${lines.join('\n')}\n`;
  }

  private flash(args: NativeArgs<'sw_os_flash'>): string {
    if (args.readerSha256 !== this.readerSha256) throw SSH_TEXTS.readerMismatch;
    if (!['lan', 'wan', ''].includes(args.uplinkRole)) throw 'The uplink role must be lan or wan.';
    if (!/^[0-9a-f]{64}$/.test(args.sha256)) throw "The manifest's checksum is not a sha256.";
    if (args.size <= 0 || args.size > 64 * 1024 * 1024) throw "The manifest's image size is not plausible.";
    if (!args.imageUrl.startsWith(config.routerOs.releasesPrefix) || args.imageUrl.includes('..')) {
      throw "The manifest names an image outside Saltwhistler OS's releases.";
    }
    if (!args.dryRun) {
      const refused = checkHubLiteConfig(args.hubLiteConfig ?? '');
      if (refused) throw refused;
    }
    if (args.board !== this.board)
      throw `This router reports board '${this.board}', not '${args.board}' — nothing was changed on it.`;
    this.flashes.push(args);
    if (args.dryRun) return `SW_DRY_RUN_OK\n${this.handoffSummary}`;
    this.onFlash(args);
    return `SW_FLASH_STARTED\n${this.handoffSummary}`;
  }

  private enrol(text: string): string {
    const refused = checkHubLiteConfig(text);
    if (refused) throw refused;
    if (!this.swOs) throw SSH_TEXTS.notSwOs;
    if (!this.agentInstalled) throw SSH_TEXTS.noAgent;
    const carried = (this.conf ?? '')
      .split('\n')
      .filter((line) => /^(MGMT_KEY|SHELLY_SECRET|LINKTAP_ALLOWED|HUB_NAME)=/.test(line));
    this.conf = `${text.trimEnd()}\n${carried.map((line) => `${line}\n`).join('')}`;
    return this.agentRunning ? SSH_TEXTS.connected : SSH_TEXTS.keyInPlace;
  }

  private gpsDevice(device: string | null): string {
    if (device !== null && !/^\/dev\/tty[A-Za-z0-9]{1,32}$/.test(device))
      throw `${device} is not a serial device path.`;
    if (this.conf === null) throw SSH_TEXTS.gpsNoConf;
    const kept = this.conf.split('\n').filter((line) => line !== '' && !/^GPS_(SOURCE|DEVICE)=/.test(line));
    const added = device === null ? ['GPS_SOURCE=auto'] : ['GPS_SOURCE=nmea', `GPS_DEVICE=${device}`];
    this.conf = `${[...kept, ...added].join('\n')}\n`;
    return SSH_TEXTS.gpsApplied;
  }

  private applyLockdown(catchAll: boolean, macs: string[]): string {
    if (macs.length > 64) throw 'Too many approved devices (max 64)';
    if (!macs.every((mac) => /^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/.test(mac))) {
      throw 'An approved-device entry is not a valid hardware address.';
    }
    this.firewall.apply(catchAll, macs);
    return `OVIK_LK_APPLIED\n${this.firewall.listing()}`;
  }
}
