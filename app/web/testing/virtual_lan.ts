// The boat's LAN as the fake desktop shell sees it: devices by "ip:port", each a handler that
// answers HTTP, the names its resolver knows, and the computer's own addresses. The shell's LAN
// commands (lan_http_request, raw_linktap_post, discovery and the address commands) are answered
// from it with the shapes and failure sentences of the real commands, so no test ever opens a
// socket to a private address; lan_https_request is checked here against the same targets and
// then answered by the test's https handler (`answerHttp`), as the HTTP add-on's requests are.

import {messageOf} from '../base/errors';
import {dottedIpv4, ipv6Bytes, isBoatLanAddress} from '../base/lan_address';
import type {NativeArgs, NativeCommand, NativeResult} from '../platform/native_commands';

export interface LanRequest {
  method: string;
  /** The path with its query, "/rpc?id=1". */
  path: string;
  headers: Record<string, string>;
  body: string;
}

export interface LanReply {
  status?: number;
  headers?: Record<string, string>;
  body?: string;
}

/** A device's answer; a thrown text is a failure of the connection, passed on as the command's. */
export type LanDevice = (request: LanRequest) => LanReply | Promise<LanReply>;

/** The desktop app's commands that work on a router over SSH. */
export const SSH_COMMANDS = [
  'sw_os_probe',
  'sw_os_flash',
  'enroll_sw_os_hub_lite',
  'apply_lockdown',
  'read_lockdown',
  'set_hub_lite_gps_device',
  'list_router_serial_ports',
  'setup_usb_gps',
] as const;

export type SshCommand = (typeof SSH_COMMANDS)[number];

/**
 * A router reached over SSH: answers one command's text once signed in, or throws its sentence.
 * It checks the password itself (testing/routers/fake_router_ssh.ts).
 */
export type SshDevice = (command: SshCommand, args: Record<string, unknown>) => string | Promise<string>;

/** What the fake shell gets back for a command: answered with a value or a failure, or not at all. */
export type HostReply =
  | {answered: false}
  | {answered: true; failed: false; value: unknown}
  | {answered: true; failed: true; error: string};

const isIpv4 = (text: string) => dottedIpv4(text) !== null;

// The raw gateway post's address forms: dotted decimal, or IPv6 in brackets with a decimal zone.
function deviceAddress(text: string): string | null {
  if (isIpv4(text)) return text;
  const bracketed = /^\[([0-9a-fA-F:.]+)(%\d+)?\]$/.exec(text);
  return bracketed && ipv6Bytes(bracketed[1] as string) ? (bracketed[1] as string) : null;
}

const LINKTAP_ANSWER = /"ret"|"result"|taplinkerId|gw_id/;

/** An NMEA feed on the LAN: the text a one-off read gets, and the listeners streaming from it. */
export interface NmeaFeed {
  /** What `read_nmea` answers within its time-out; an empty text is a read that heard nothing. */
  text: string;
}

export class VirtualLan {
  private readonly devices = new Map<string, LanDevice>();
  private readonly nmeaFeeds = new Map<string, NmeaFeed>();
  /** The app's running NMEA listeners by id: the feed's "ip:port" ("udp:port" for UDP). */
  readonly nmeaListeners = new Map<string, string>();
  /** How the shell sends a native event; the fake shell sets it. */
  emitEvent: (event: 'nmea-data', payload: {id: string; text: string}) => void = () => {};
  private readonly sshDevices = new Map<string, SshDevice>();
  /** The app's record of router host keys by "ip:port", trusted on first use, and the key each router shows. */
  private readonly recordedHostKeys = new Map<string, string>();
  private readonly shownHostKeys = new Map<string, string>();
  /** The key last refused at each "ip:port", which the person may have trusted there. */
  private readonly refusedHostKeys = new Map<string, string>();
  private readonly names = new Map<string, string[]>();
  /** Every request a device received, in order. */
  readonly requests: (LanRequest & {address: string})[] = [];
  /** The computer's own LAN addresses, in adapter order. */
  selfAddresses: string[] = ['10.77.0.1'];
  /** The default gateways of the computer's adapters. */
  gateways: string[] = ['10.77.0.2'];

  /** Puts a device at "ip:port" (port 80 when left out). */
  add(address: string, device: LanDevice): this {
    this.devices.set(address.includes(':') ? address : `${address}:80`, device);
    return this;
  }

  /** What the computer's resolver answers for `name` (lower case), in order: IPv4 or IPv6 texts. */
  addName(name: string, ...addresses: string[]): this {
    this.names.set(name.toLowerCase(), addresses);
    return this;
  }

  remove(address: string): void {
    this.devices.delete(address.includes(':') ? address : `${address}:80`);
  }

  /** Puts an NMEA feed at "ip:port" for TCP, or "udp:port" for broadcasts on a port. */
  addNmea(address: string, feed: NmeaFeed): this {
    this.nmeaFeeds.set(address, feed);
    return this;
  }

  /** Sends a chunk from the feed at `address` to every listener on it, as the app's threads do. */
  sendNmea(address: string, text: string): void {
    for (const [id, at] of this.nmeaListeners) if (at === address) this.emitEvent('nmea-data', {id, text});
  }

  /** Puts a router's SSH side at "ip:port" (port 22 when left out). */
  addSsh(address: string, device: SshDevice): this {
    this.sshDevices.set(address.includes(':') ? address : `${address}:22`, device);
    return this;
  }

  removeSsh(address: string): void {
    this.sshDevices.delete(address.includes(':') ? address : `${address}:22`);
  }

  /** The host key (as "ssh-ed25519 SHA256:…") the router at "ip:port" shows from now on. */
  showHostKey(address: string, key: string): this {
    this.shownHostKeys.set(address.includes(':') ? address : `${address}:22`, key);
    return this;
  }

  /** The key the app recorded for "ip:port", when it connected there before. */
  recordHostKey(address: string, key: string): this {
    this.recordedHostKeys.set(address.includes(':') ? address : `${address}:22`, key);
    return this;
  }

  /** The key the app holds for "ip:port" now, if any. */
  recordedHostKey(address: string): string | undefined {
    return this.recordedHostKeys.get(address.includes(':') ? address : `${address}:22`);
  }

  /** Answers one of the shell's LAN commands; every other command is not the LAN's. */
  async answer(command: NativeCommand, args: unknown): Promise<HostReply> {
    try {
      const value = await this.run(command, args as never);
      return value === NOT_MINE ? {answered: false} : {answered: true, failed: false, value};
    } catch (reason) {
      return {answered: true, failed: true, error: messageOf(reason, String(reason))};
    }
  }

  private async run(command: NativeCommand, args: never): Promise<unknown> {
    switch (command) {
      case 'lan_http_request':
        return this.httpRequest(args);
      case 'lan_https_request':
        return this.httpsCheck(args);
      case 'raw_linktap_post':
        return this.linktapPost(args);
      case 'local_ipv4s':
        return [...this.selfAddresses];
      case 'get_local_ip': {
        const first = this.selfAddresses[0];
        if (first === undefined) throw 'Could not determine local IP: no network adapter has an address';
        return first;
      }
      case 'default_gateways':
        return [...new Set(this.gateways)];
      case 'discover_gateway':
        return this.discoverGateways();
      case 'read_nmea':
        return this.readNmea(args);
      case 'start_nmea_listener':
        return this.startNmea(args);
      case 'stop_nmea_listener':
        this.nmeaListeners.delete((args as NativeArgs<'stop_nmea_listener'>).id);
        return null;
      case 'trust_router_host_key':
        return this.trustHostKey(args as NativeArgs<'trust_router_host_key'>);
      default:
        return (SSH_COMMANDS as readonly string[]).includes(command) ? this.ssh(command as SshCommand, args) : NOT_MINE;
    }
  }

  private async httpRequest(args: NativeArgs<'lan_http_request'>): Promise<NativeResult<'lan_http_request'>> {
    const scheme = /^([a-z][a-z0-9+.-]*):\/\//i.exec(args.url)?.[1];
    if (scheme === undefined) throw `Invalid URL: relative URL without a base`;
    if (scheme.toLowerCase() !== 'http')
      throw `lan_http_request only speaks plain http to LAN devices (got ${scheme}://)`;
    const url = parsedUrl(args.url);
    const target = this.lanTarget(url);
    const reply = await this.deliver(
      `${target}:${url.port || '80'}`,
      {
        method: args.method,
        path: `${url.pathname}${url.search}`,
        headers: args.headers ?? {},
        body: args.body ?? '',
        // An absent device never answers: the command gives up after its time-out.
      },
      `Request failed: connect timed out after ${args.timeoutMs ?? 8000} ms`,
    );
    return {status: reply.status ?? 200, body: reply.body ?? '', headers: reply.headers ?? {}};
  }

  // The app's target check: an IPv4 address on the boat's LAN, or a name all of whose answers
  // are, dialled at its first IPv4 answer.
  private lanTarget(url: URL): string {
    const host = url.hostname;
    if (host === '') throw 'URL has no host';
    if (host.startsWith('[')) throw 'IPv6 targets are not supported for LAN device HTTP';
    if (isIpv4(host)) {
      if (!isBoatLanAddress(host)) throw `${host} is not a LAN address — refusing to dial`;
      return host;
    }
    const answers = this.names.get(host);
    if (answers === undefined) throw `Could not resolve ${host}: no such host on this LAN`;
    if (answers.length === 0) throw `${host} resolved to no addresses`;
    for (const answer of answers) {
      if (!isBoatLanAddress(answer))
        throw `${host} resolves to ${answer} which is not a private LAN address — refusing to dial`;
    }
    const target = answers.find(isIpv4);
    if (target === undefined) throw 'IPv6 targets are not supported for LAN device HTTP';
    return target;
  }

  // The https command's checks; a request that passes them is the https handler's to answer.
  private httpsCheck(args: NativeArgs<'lan_https_request'>): typeof NOT_MINE {
    const scheme = /^([a-z][a-z0-9+.-]*):\/\//i.exec(args.url)?.[1];
    if (scheme === undefined) throw `Invalid URL: relative URL without a base`;
    if (scheme.toLowerCase() !== 'https')
      throw `lan_https_request only speaks https to LAN devices (got ${scheme.toLowerCase()}://)`;
    this.lanTarget(parsedUrl(args.url));
    return NOT_MINE;
  }

  private async linktapPost(args: NativeArgs<'raw_linktap_post'>): Promise<string> {
    const address = deviceAddress(args.ip);
    if (address === null) throw 'Invalid IP: invalid socket address syntax';
    if (!isBoatLanAddress(address)) throw `${args.ip} is not a LAN address — refusing to dial`;
    const reply = await this.deliver(
      `${args.ip}:80`,
      {
        method: 'POST',
        path: '/api.shtml',
        headers: {'Content-Type': 'application/json'},
        body: args.payload,
      },
      'Failed to connect: connection timed out',
    );
    return reply.body ?? '';
  }

  private async discoverGateways(): Promise<string[]> {
    const found: string[] = [];
    for (const address of this.devices.keys()) {
      const [ip, port] = address.split(':') as [string, string];
      if (port !== '80') continue;
      try {
        if (LINKTAP_ANSWER.test(await this.linktapPost({ip, payload: '{"cmd":0}'}))) found.push(ip);
      } catch {
        // Not a gateway.
      }
    }
    return found;
  }

  private nmeaAddress(host: string, port: number, protocol: string): string {
    return protocol === 'udp' ? `udp:${port}` : `${host}:${port}`;
  }

  // The shapes and sentences of the app's NMEA reader: a TCP source that is not there refuses, a
  // UDP port that hears nothing times out.
  private readNmea(args: NativeArgs<'read_nmea'>): string {
    const address = this.nmeaAddress(args.host, args.port, args.protocol);
    const feed = this.nmeaFeeds.get(address);
    if (args.protocol === 'udp') {
      if (!feed || feed.text === '') throw `No NMEA datagrams arrived on UDP port ${args.port}`;
      return feed.text;
    }
    // The system resolver is asked for the name as the URL parser writes it ("🐙" is "xn--ho8h").
    if (!isIpv4(args.host)) throw `Could not resolve ${asciiName(args.host)}`;
    if (!feed) throw `Could not connect to ${args.host}:${args.port}: Connection refused`;
    if (feed.text === '') throw 'Read failed: Connection timed out';
    return feed.text;
  }

  private startNmea(args: NativeArgs<'start_nmea_listener'>): null {
    this.nmeaListeners.set(args.id, this.nmeaAddress(args.host, args.port, args.protocol));
    return null;
  }

  /** A router command: the address checks and connection failures of the app's SSH connection. */
  private async ssh(command: SshCommand, args: Record<string, unknown>): Promise<string> {
    const host = typeof args.host === 'string' ? args.host : '';
    if (/^[0-9a-f:]+$/i.test(host) && host.includes(':')) throw 'IPv6 routers are not supported for agent install';
    if (!isIpv4(host)) throw `${host} is not an IP address — enter the router's LAN address`;
    if (!isBoatLanAddress(host)) throw `${host} is not a LAN address — refusing to connect`;
    const port = typeof args.port === 'number' ? args.port : 22;
    const device = this.sshDevices.get(`${host}:${port}`);
    if (!device) throw `Timed out connecting to ${host} — is SSH enabled on the router?`;
    const shown = this.shownHostKeys.get(`${host}:${port}`) ?? 'ssh-ed25519 SHA256:router';
    const recorded = this.recordedHostKeys.get(`${host}:${port}`);
    if (recorded === undefined) this.recordedHostKeys.set(`${host}:${port}`, shown);
    else if (recorded !== shown) {
      this.refusedHostKeys.set(`${host}:${port}`, shown);
      throw `Could not open an SSH connection to ${host}: the router's host key (${shown}) does not match the key recorded for ${host} port ${port} (${recorded}) — if the router was reset or re-flashed, forget the recorded key and try again`;
    }
    return device(command, args);
  }

  private trustHostKey(args: NativeArgs<'trust_router_host_key'>): string {
    const port = args.port ?? 22;
    const refused = this.refusedHostKeys.get(`${args.host}:${port}`);
    if (refused === undefined)
      throw `This computer has not been shown another key at ${args.host} port ${port} since the app started — connect to the router again, and compare the key it shows.`;
    if (refused !== args.key)
      throw `The router at ${args.host} port ${port} last showed the key ${refused}, not ${args.key} — nothing was trusted; compare the key it shows now.`;
    this.recordedHostKeys.set(`${args.host}:${port}`, refused);
    this.refusedHostKeys.delete(`${args.host}:${port}`);
    return `The key ${refused} is now trusted for ${args.host} port ${port} — a connection there presenting any other key is refused.`;
  }

  private async deliver(address: string, request: LanRequest, absent: string): Promise<LanReply> {
    const device = this.devices.get(address);
    if (!device) throw absent;
    this.requests.push({address, ...request});
    return device(request);
  }
}

const NOT_MINE = Symbol('not a LAN command');

function asciiName(host: string): string {
  try {
    return new URL(`http://${host}/`).hostname;
  } catch {
    return host;
  }
}

function parsedUrl(text: string): URL {
  try {
    return new URL(text);
  } catch (reason) {
    throw `Invalid URL: ${messageOf(reason)}`;
  }
}
