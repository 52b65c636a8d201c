// The native commands the front end calls, each with its named arguments and its JSON result, and
// the native events with their payloads: a misspelt name, a missing argument or a misread result
// fails to compile instead of failing at run time with "Command … not found".

/** A command that takes no arguments. */
type NoArgs = Record<string, never>;

interface Command<Args, Result> {
  args: Args;
  result: Result;
}

/** A router reached over SSH as root with the password the user typed. */
interface RouterLogin {
  host: string;
  port: number | null;
  password: string;
}

export interface HubServiceStatus {
  supported: boolean;
  installed: boolean;
  running: boolean;
  auto_start: boolean;
  auto_start_note: string;
  auto_start_off_blocked: string;
  start_blocked: string;
  detail: string;
}

/** A request to a device on the LAN, as the app's LAN commands take it. */
export interface LanRequestArgs {
  url: string;
  method: string;
  headers: Record<string, string> | null;
  body: string | null;
  timeoutMs: number | null;
}

export interface LanRequestAnswer {
  status: number;
  body: string;
  headers: Record<string, string> | null;
}

/** The desktop app's own commands, called by bare name. */
export interface AppCommands {
  read_nmea: Command<{host: string; port: number; protocol: 'udp' | 'tcp'; timeoutMs?: number}, string>;
  local_ipv4s: Command<NoArgs, string[]>;
  get_local_ip: Command<NoArgs, string>;
  raw_linktap_post: Command<{ip: string; payload: string}, string>;
  lan_http_request: Command<LanRequestArgs, LanRequestAnswer>;
  /** The same for https URLs: the target checked and dialled in one step, its name kept for the certificate. */
  lan_https_request: Command<LanRequestArgs, LanRequestAnswer>;
  discover_gateway: Command<NoArgs, string[]>;
  default_gateways: Command<NoArgs, string[]>;
  start_nmea_listener: Command<{id: string; host: string; port: number; protocol: 'udp' | 'tcp'}, null>;
  stop_nmea_listener: Command<{id: string}, null>;
  macos_current_position: Command<NoArgs, {lat: number; lon: number; acc?: number}>;
  open_os_location_settings: Command<NoArgs, null>;
  hub_service_install: Command<NoArgs, string>;
  hub_service_start: Command<NoArgs, string>;
  hub_service_stop: Command<NoArgs, string>;
  hub_service_set_auto_start: Command<{enabled: boolean}, unknown>;
  hub_service_remove: Command<NoArgs, string>;
  hub_service_status: Command<NoArgs, HubServiceStatus>;
  sw_os_probe: Command<{host: string; port?: number; password: string}, string>;
  sw_os_flash: Command<
    RouterLogin & {
      board: string;
      imageUrl: string;
      sha256: string;
      size: number;
      uplinkRole: 'lan' | 'wan' | '';
      readerSha256: string;
      hubLiteConfig: string | null;
      dryRun: boolean;
    },
    string
  >;
  apply_lockdown: Command<RouterLogin & {catchAll: boolean; allowMacs: string[]}, string>;
  read_lockdown: Command<RouterLogin, string>;
  set_hub_lite_gps_device: Command<RouterLogin & {device: string | null}, string>;
  list_router_serial_ports: Command<RouterLogin, string>;
  setup_usb_gps: Command<RouterLogin & {force: boolean}, string>;
  enroll_sw_os_hub_lite: Command<RouterLogin & {config: string}, string>;
  /** Trusts the key last refused at the address and port, when `key` is that key as the refusal showed it. */
  trust_router_host_key: Command<{host: string; port: number | null; key: string}, string>;
}

/** An HTTP header as the shell's HTTP add-on carries it. */
export type HeaderPair = [string, string];

/** Commands of the shell's add-ons, each admitted by the app's command allow-list. */
export interface AddonCommands {
  'plugin:event|listen': Command<{event: string; target: {kind: 'Any'}; handler: number}, number>;
  'plugin:event|unlisten': Command<{event: string; eventId: number}, null>;
  'plugin:http|fetch': Command<
    {clientConfig: {method: string; url: string; headers: HeaderPair[]; data: string | null}},
    number
  >;
  'plugin:http|fetch_send': Command<{rid: number}, {status: number; headers: HeaderPair[]; rid: number}>;
  'plugin:http|fetch_read_body': Command<{rid: number}, string>;
  'plugin:http|fetch_cancel': Command<{rid: number}, null>;
  'plugin:http|fetch_cancel_body': Command<{rid: number}, null>;
  'plugin:notification|is_permission_granted': Command<NoArgs, boolean | null>;
  /** The permission after asking: "granted", "denied" or "default"/"prompt" when still undecided. */
  'plugin:notification|request_permission': Command<NoArgs, string>;
  'plugin:notification|notify': Command<{options: {title: string; body: string}}, null>;
  'plugin:updater|check': Command<NoArgs, {rid: number; version: string} | null>;
  'plugin:updater|download_and_install': Command<{rid: number; onEvent: number}, null>;
  'plugin:process|restart': Command<NoArgs, null>;
  'plugin:shell|open': Command<{path: string}, null>;
  'plugin:oauth|start': Command<{config: {ports?: number[]; response?: string; state?: string}}, number>;
  'plugin:oauth|cancel': Command<{port: number}, null>;
  'plugin:resources|close': Command<{rid: number}, null>;
}

export type NativeCommands = AppCommands & AddonCommands;
export type NativeCommand = keyof NativeCommands;
export type NativeArgs<K extends NativeCommand> = NativeCommands[K]['args'];
export type NativeResult<K extends NativeCommand> = NativeCommands[K]['result'];

/** The arguments of a call: optional for a command that takes none. */
export type NativeCallArgs<K extends NativeCommand> =
  NoArgs extends NativeArgs<K> ? [args?: NativeArgs<K>] : [args: NativeArgs<K>];

/** Native events and their payloads. */
export interface NativeEvents {
  'nmea-data': {id: string; text: string};
  'flood-alarm': null;
  'shelly-local-event': {event: string; vid: string; device: string; ip: string};
  'oauth://url': string;
}

export type NativeEventName = keyof NativeEvents;

/** What a native event handler receives. */
export interface NativeEvent<P> {
  event: string;
  id: number;
  payload: P;
}
