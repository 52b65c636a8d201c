// The names of the native commands and events the front end uses, so that a misspelt name fails
// to compile instead of failing at run time with "Command … not found".

/** The desktop app's own commands, called by bare name. */
export type AppCommand =|'read_nmea'|'local_ipv4s'|'get_local_ip'|'raw_linktap_post'|'lan_http_request'|
    'discover_gateway'|'default_gateways'|'start_nmea_listener'|'stop_nmea_listener'|'macos_current_position'|
    'open_os_location_settings'|'hub_service_install'|'hub_service_start'|'hub_service_stop'|
    'hub_service_set_auto_start'|'hub_service_remove'|'hub_service_status'|'sw_os_probe'|'sw_os_flash'|'apply_lockdown'|
    'read_lockdown'|'set_hub_lite_gps_device'|'list_router_serial_ports'|'setup_usb_gps'|'enroll_sw_os_hub_lite';

/** Commands of the shell's add-ons, each admitted by the app's command allow-list. */
export type AddonCommand =|'plugin:event|listen'|'plugin:event|unlisten'|'plugin:http|fetch'|'plugin:http|fetch_send'|
    'plugin:http|fetch_read_body'|'plugin:http|fetch_cancel'|'plugin:http|fetch_cancel_body'|
    'plugin:notification|is_permission_granted'|'plugin:updater|check'|'plugin:updater|download_and_install'|
    'plugin:process|restart'|'plugin:shell|open'|'plugin:oauth|start'|'plugin:oauth|cancel'|'plugin:resources|close';

export type NativeCommand = AppCommand|AddonCommand;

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
