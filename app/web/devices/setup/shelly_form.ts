// The "Add Shelly Device" dialog's steps and the inputs it keeps while a person moves between them
// (back and forth keeps what was typed, scanned and checked), and what every step is given.

import type {ShellyRole} from '../shelly/shelly_rpc';
import type {ScannedNetwork} from './shelly_setup';

export type Step = 'selection' | 'ap_connect' | 'ip_entry' | 'credentials' | 'confirm_type' | 'completion';

export interface ShellyForm {
  /** The hotspot check: the device's name, false when nothing answered, null before a check. */
  connected: string | null | false;
  ssid: string;
  wifiPassword: string;
  showPassword: boolean;
  remember: boolean;
  /** The vessel had a network saved, and it was filled in. */
  savedNetwork: boolean;
  differentWifi: boolean;
  networks: ScannedNetwork[] | null;
  scanNote: string;
  address: string;
  devicePassword: string;
  role: ShellyRole;
  autoDetected: boolean;
  name: string;
}

export const EMPTY_FORM: ShellyForm = {
  connected: null,
  ssid: '',
  wifiPassword: '',
  showPassword: false,
  remember: false,
  savedNetwork: false,
  differentWifi: false,
  networks: null,
  scanNote: '',
  address: '',
  devicePassword: '',
  role: 'Flood Sensor',
  autoDetected: false,
  name: '',
};

export type FormChange = (patch: Partial<ShellyForm> | ((form: ShellyForm) => Partial<ShellyForm>)) => void;

export interface StepProps {
  form: ShellyForm;
  change: FormChange;
  busy: boolean;
  /** Runs a piece of work with the dialog busy until it ends. */
  run: (work: () => Promise<void>) => Promise<void>;
  go: (step: Step) => void;
}
