// What is wrong with a router, in order, as plain-language findings: a refused password, no
// answer, old firmware, the SIM, the signal, the uplink and the position.

import {type ModemView, signalBand, signalLabel, type WanView} from './router_sample';
import {type GpsHealthView, gpsHeadline, USB_GPS_HEADLINE} from './router_summary';

export type Severity = 'error' | 'warn' | 'info' | 'ok';

export interface Finding {
  severity: Severity;
  title: string;
  detail: string;
  fix?: string;
}

export interface DiagnosedRouter {
  netHost?: string;
  netFirmware?: string;
  netProvidesGps?: boolean;
  netGpsKind?: string;
}

export interface RouterFacts {
  unreachable?: boolean;
  authFailed?: boolean;
  probe?: {firmware?: string} | null;
  cloudReporting?: boolean;
  modem?: ModemView | null;
  wan?: WanView | null;
  gpsHealth?: GpsHealthView | null;
}

function firmwareFinding(firmware: string | undefined): Finding | null {
  const match = /^\s*v?(\d+)(?:\.(\d+))?/.exec(firmware ?? '');
  if (!match) return null;
  const major = Number(match[1]);
  const minor = Number(match[2] ?? 0);
  if (major < 4) {
    return {
      severity: 'info',
      title: 'Legacy 3.x firmware',
      detail: `Firmware ${firmware} predates the 4.x management API — GPS polling works via the legacy path, but status, APN and LAN management need a 4.x upgrade.`,
    };
  }
  if (major === 4 && minor === 0) {
    return {
      severity: 'warn',
      title: 'Firmware too old',
      detail: `Firmware ${firmware} has known login-security flaws (fixed in 4.1+). Update it under Router upkeep in this device's settings before relying on it.`,
    };
  }
  return null;
}

function simFinding(modem: ModemView): Finding | null {
  switch (modem.sim) {
    case 'missing':
      return {
        severity: 'error',
        title: 'No SIM detected',
        detail: 'The modem reports no SIM card. Insert an activated SIM for cellular connectivity.',
      };
    case 'locked':
      return {
        severity: 'error',
        title: 'SIM locked',
        detail:
          'The SIM needs its PIN before the modem can connect — enter it in the APN settings (PIN field) or disable the PIN.',
      };
    case 'unregistered':
      return {
        severity: 'warn',
        title: 'SIM not registered',
        detail: "The SIM is present but not registered on a network — check that it's activated and has coverage here.",
      };
    default:
      break;
  }
  if (modem.connected === false) {
    return {
      severity: 'warn',
      title: 'No cellular data connection',
      detail: "Registered but not connected — usually an APN problem. Check the APN in this device's settings panel.",
    };
  }
  if (modem.sim === 'ok') {
    const what = [modem.carrier, modem.mode].filter(Boolean).join(' · ') || 'connected';
    return {severity: 'ok', title: `Cellular: ${what}`, detail: 'SIM registered and data connection up.'};
  }
  return null;
}

export function routerDiagnostics(device: DiagnosedRouter, facts: RouterFacts): Finding[] {
  if (facts.authFailed) {
    return [
      {
        severity: 'error',
        title: 'Router password refused',
        detail:
          "The saved admin password no longer works — it was probably changed on the router. Open this device's settings panel and enter the current password.",
      },
    ];
  }
  const findings: Finding[] = [];
  if (facts.unreachable) {
    const where = device.netHost || 'its saved address';
    if (!facts.cloudReporting) {
      return [
        {
          severity: 'error',
          title: 'Router unreachable',
          detail: `No response at ${where}. Check power and that you're on the vessel's network.`,
        },
      ];
    }
    findings.push({
      severity: 'info',
      title: 'Not on the vessel’s network',
      detail: `No response at ${where} — that is normal away from the vessel. Everything below is what the router itself last reported to the cloud.`,
    });
  }
  const firmware = firmwareFinding(facts.probe?.firmware ?? device.netFirmware);
  if (firmware) findings.push(firmware);
  const modem = facts.modem;
  if (modem) {
    const sim = simFinding(modem);
    if (sim) findings.push(sim);
    if (modem.rsrp !== undefined) {
      const band = signalBand(modem.rsrp);
      const label = signalLabel(band);
      if (band === 'bad' || band === 'poor') {
        findings.push({
          severity: band === 'bad' ? 'warn' : 'info',
          title: `Weak cellular signal (RSRP ${modem.rsrp} dBm — ${label})`,
          detail:
            'Alerts and position updates may be delayed or drop. An external antenna or repositioning the router usually helps more than anything else.',
        });
      } else {
        findings.push({
          severity: 'ok',
          title: `Signal ${label} (RSRP ${modem.rsrp} dBm)`,
          detail: 'Cellular signal is healthy.',
        });
      }
    }
  }
  if (facts.wan && facts.wan.wan !== 'none' && !facts.wan.up) {
    findings.push({
      severity: 'warn',
      title: 'No WAN uplink',
      detail: 'Neither cellular nor a wired uplink is active — the vessel is offline to the cloud through this router.',
    });
  }
  if (device.netProvidesGps) {
    if (device.netGpsKind === 'usb') {
      findings.push({severity: 'ok', title: USB_GPS_HEADLINE.title, detail: USB_GPS_HEADLINE.detail});
    } else if (facts.gpsHealth) {
      const row = gpsHeadline(facts.gpsHealth);
      const severity: Severity =
        facts.gpsHealth.state === 'fix' ? 'ok' : facts.gpsHealth.state === 'acquiring' ? 'info' : 'warn';
      findings.push({severity, title: row.title, detail: row.detail, ...(row.fix ? {fix: row.fix} : {})});
    }
  }
  if (findings.length === 0) {
    findings.push({
      severity: 'info',
      title: 'Limited scan',
      detail: 'The router answered but returned no modem status to evaluate.',
    });
  }
  return findings;
}
