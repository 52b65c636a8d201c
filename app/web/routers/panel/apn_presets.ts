// The APN presets the cellular section offers, all without authentication.

import type {ApnConfig} from '../drivers/driver';

export interface ApnPreset {
  label: string;
  apn: ApnConfig;
}

const T_MOBILE_APN = 'fast.t-mobile.com';

export const APN_PRESETS: readonly ApnPreset[] = [
  {label: 'AT&T IoT (broadband)', apn: {apn: 'broadband', auth: 'NONE'}},
  {label: `T-Mobile (${T_MOBILE_APN})`, apn: {apn: T_MOBILE_APN, auth: 'NONE'}},
  {label: 'Verizon (vzwinternet) — community recipe', apn: {apn: 'vzwinternet', auth: 'NONE'}},
  {label: 'Verizon 5G (V5GA01INTERNET) — community recipe', apn: {apn: 'V5GA01INTERNET', auth: 'NONE'}},
];
