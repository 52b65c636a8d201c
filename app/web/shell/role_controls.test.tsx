// Every role × every control a role decides, across the Dashboard, the Location page's cards, the
// Anchor Watch and Away screens, the Settings tabs and the add menu: a control is offered exactly
// to the roles whose capabilities allow it, the others see a sentence that names their role, and
// the fake cloud takes the change behind it from exactly the same roles. The expected roles are
// written out from the role table, not worked out from the code under test.

import {render, screen} from '@testing-library/react';
import {afterAll, afterEach, beforeAll, describe, expect, it} from 'vitest';

import {AnchorCard} from '../alarms/anchor_watch/AnchorCard';
import {AnchorWatchScreen} from '../alarms/anchor_watch/AnchorWatchScreen';
import {saveAnchorConfig} from '../alarms/anchor_watch/anchor_config';
import {AwayModeCard} from '../alarms/presence/AwayModeCard';
import {AwayScreen} from '../alarms/presence/AwayScreen';
import {UnderwayScreen} from '../alarms/trips/UnderwayScreen';
import {VoyageHistoryCard} from '../alarms/trips/VoyageHistoryCard';
import {setWatchAlarm, WATCH_ALARM_KINDS} from '../alarms/watch_alarms/watch_alarms';
import {LoraSensorsPanel} from '../devices/lora/LoraSensorsPanel';
import {Dashboard} from '../devices/systems/Dashboard';
import {CrewTab} from '../settings/CrewTab';
import {SettingsScreen} from '../settings/SettingsScreen';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {updateVehicleConfig} from '../vessel/config_transaction';
import {writeVesselLocation} from '../vessel/location';
import {ROLE_LABELS, type Role} from '../vessel/roles';

type Who = 'owner' | Role;
const EVERYONE: Who[] = ['owner', 'coowner', 'admin', 'control', 'monitor', 'monitor_quiet'];
const SETTINGS: Who[] = ['owner', 'coowner', 'admin'];
const CO_OWNERS: Who[] = ['owner', 'coowner'];
const OPERATORS: Who[] = ['owner', 'coowner', 'admin', 'control'];

const VID = 'v_owl000001';
const HERE = {lat: 50, lon: -4};
const M_PER_DEG = (6371000 * Math.PI) / 180;
const ARMED = JSON.stringify({...HERE, radiusM: 30, armedTs: 1000, src: 'nmea'});

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
// The watch alarms live in memory for the page: the one raised here goes with its test.
afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

/** Who is signed in: ann owns the vessel (as "monitor", which ownership overrides), bob has the role. */
const account = (who: Who) => (who === 'owner' ? ACCOUNTS.ann : ACCOUNTS.bob);
const options = (who: Who) => ({workerBase: cloud.origin, getIdToken: async () => account(who).idToken});

function vesselDoc(who: Who, values: Record<string, string> = {}) {
  return {
    ...values,
    lt_vessel_name: 'Sea Owl',
    allowedUsers: ['ann', 'bob'],
    owner: 'ann',
    members: {
      ann: {role: 'monitor', email: ACCOUNTS.ann.email},
      bob: {role: who === 'owner' ? 'monitor' : who, email: ACCOUNTS.bob.email},
    },
    configRev: 1,
  };
}

/** The vessel stored as the sync leaves it for this member: active, with their standing. */
function standAs(who: Who, values: Record<string, string> = {}) {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, vesselDoc(who, values));
  localStorage.setItem('lt_vehicles', JSON.stringify({[VID]: {id: VID, config: {lt_vessel_name: 'Sea Owl'}}}));
  localStorage.setItem('lt_active_vehicle_id', VID);
  localStorage.setItem('lt_vessel_name', 'Sea Owl');
  localStorage.setItem('lt_my_role', who === 'owner' ? 'monitor' : who);
  localStorage.setItem('lt_is_owner', who === 'owner' ? '1' : '');
}

const withSource = () =>
  localStorage.setItem('lt_devices', JSON.stringify([{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}]));
const liveFix = (metresOut = 0) =>
  writeVesselLocation({lat: HERE.lat + metresOut / M_PER_DEG, lon: HERE.lon, acc: 5, ts: Date.now(), src: 'nmea'});
const button = (name: string | RegExp) => screen.queryByRole('button', {name});

interface Control {
  /** Where it is and what it is. */
  name: string;
  offered: Who[];
  show: (who: Who) => void;
  /** Whether the control is there to use (awaited: some screens read the cloud first). */
  present: () => boolean | Promise<boolean>;
  /** What the others are told they cannot do, after "so you can't ". */
  refusal: string;
  /** The cloud change behind the control, which the cloud takes from the same roles only. */
  change?: Record<string, string>;
  /** What the vessel's cloud document holds besides its membership. */
  doc?: Record<string, string>;
}

const CONTROLS: Control[] = [
  {
    name: 'Dashboard › ➕ Add a device',
    offered: CO_OWNERS,
    show: () => render(<Dashboard onNavigate={() => {}} />),
    present: () => button('➕ Add a device') !== null,
    refusal: 'add devices',
  },
  {
    name: 'Location › Anchor alarm › Disarm',
    offered: SETTINGS,
    show: () => {
      withSource();
      saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1000, src: 'nmea'});
      liveFix();
      render(<AnchorCard />);
    },
    present: () => button('Disarm') !== null,
    refusal: 'arm, move or disarm the anchor watch',
    change: {lt_anchor_watch: ''},
    doc: {lt_anchor_watch: ARMED},
  },
  {
    name: 'Location › Anchor alarm › ⚓ Arm anchor alarm',
    offered: SETTINGS,
    show: () => {
      withSource();
      liveFix();
      render(<AnchorCard />);
    },
    present: () => button('⚓ Arm anchor alarm') !== null && screen.queryByLabelText(/^Alarm ring/) !== null,
    refusal: 'arm, move or disarm the anchor watch',
    change: {lt_anchor_watch: ARMED},
  },
  {
    name: 'Anchor Watch › ⚓ Drop anchor & arm',
    offered: SETTINGS,
    show: () => {
      withSource();
      liveFix();
      render(<AnchorWatchScreen onExit={() => {}} canReportPosition={async () => true} />);
    },
    present: () => button('⚓ Drop anchor & arm') !== null,
    refusal: 'arm, move or disarm the anchor watch',
    change: {lt_anchor_watch: ARMED},
  },
  {
    name: 'Anchor Watch › Re-drop, Adjust rings, Disarm',
    offered: SETTINGS,
    show: () => {
      withSource();
      saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1000, src: 'nmea'});
      liveFix(10);
      render(<AnchorWatchScreen onExit={() => {}} canReportPosition={async () => true} />);
    },
    present: () => {
      const offered = ['⚓ Re-drop here', '⟲ Adjust rings', 'Disarm'].map((name) => button(name) !== null);
      expect(new Set(offered).size).toBe(1);
      return offered[0] as boolean;
    },
    refusal: 'arm, move or disarm the anchor watch',
    change: {lt_anchor_watch: ''},
    doc: {lt_anchor_watch: ARMED},
  },
  {
    name: 'Anchor Watch › 🔕 Silence alarm (this device’s own sound)',
    offered: EVERYONE,
    show: () => {
      withSource();
      saveAnchorConfig({...HERE, radiusM: 30, armedTs: 1000, src: 'nmea'});
      liveFix(40);
      setWatchAlarm('anchor', 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.', 2000);
      render(<AnchorWatchScreen onExit={() => {}} canReportPosition={async () => true} />);
    },
    present: () => button('🔕 Silence alarm') !== null,
    refusal: '',
  },
  {
    name: 'Away Mode › the mode choice',
    offered: SETTINGS,
    show: () => {
      withSource();
      liveFix();
      render(<AwayModeCard />);
    },
    present: () => {
      const radios = screen.getAllByRole('radio') as HTMLInputElement[];
      expect(radios).toHaveLength(3);
      return radios.every((radio) => !radio.disabled);
    },
    refusal: "switch the vessel's mode or arm its watches",
    change: {lt_presence_mode: 'unattended'},
  },
  {
    name: 'Away screen › the mode button',
    offered: SETTINGS,
    show: () => {
      withSource();
      liveFix();
      render(<AwayScreen onExit={() => {}} />);
    },
    present: () => button('Away') !== null,
    refusal: "switch the vessel's mode or arm its watches",
    change: {lt_security_zone: JSON.stringify({...HERE, radiusM: 100, armedTs: 1000, src: 'nmea'})},
  },
  {
    name: 'Location › Voyage history › Start voyage',
    offered: OPERATORS,
    show: (who) => {
      withSource();
      render(<VoyageHistoryCard cloud={options(who)} />);
    },
    present: () => button('Start voyage') !== null,
    refusal: 'record voyages',
  },
  {
    name: 'Underway › a trip recorded as a voyage',
    offered: OPERATORS,
    show: (who) => {
      withSource();
      liveFix();
      render(<UnderwayScreen onExit={() => {}} cloud={options(who)} />);
    },
    present: () =>
      screen.queryByText('Recorded as a voyage — it appears in Voyage history when you end the trip.') !== null,
    refusal: 'record voyages',
  },
  {
    name: 'Settings › Vessel › the nickname’s Edit',
    offered: SETTINGS,
    show: () => render(<SettingsScreen user={null} tab="vehicle" fetchLatest={async () => null} />),
    present: () => button('Edit') !== null,
    refusal: 'change settings',
    change: {lt_vessel_name: 'Bob was here'},
  },
  {
    name: 'Settings › Vessel › Units, Temperature and Time Zone',
    offered: SETTINGS,
    show: () => render(<SettingsScreen user={null} tab="vehicle" fetchLatest={async () => null} />),
    present: () => {
      const fields = ['Units', 'Temperature', 'Time Zone'].map(
        (label) => !(screen.getByLabelText(label) as HTMLSelectElement).disabled,
      );
      expect(new Set(fields).size).toBe(1);
      return fields[0] as boolean;
    },
    refusal: 'change settings',
    change: {lt_unit: 'metric', lt_tz: 'Europe/Oslo'},
  },
  {
    name: 'Settings › Vessel › Start / Manage Hub Service',
    offered: CO_OWNERS,
    show: () => render(<SettingsScreen user={null} tab="vehicle" fetchLatest={async () => null} />),
    present: () => button('Start / Manage Hub Service') !== null,
    refusal: "run this device as the vessel's hub",
  },
  {
    name: 'Settings › Devices › + Add a device',
    offered: CO_OWNERS,
    show: () => render(<SettingsScreen user={null} tab="devices" fetchLatest={async () => null} />),
    present: () => screen.queryByRole('tab', {name: '+ Add a device'}) !== null,
    refusal: 'add devices',
  },
  {
    name: 'Settings › Devices › Advanced › the LoRa sensors list',
    offered: OPERATORS,
    show: (who) => render(<LoraSensorsPanel vid={VID} cloud={options(who)} watchReading={() => () => {}} />),
    present: async () => {
      await screen.findByText(/No LoRa sensors on this vessel yet\.|so you can't/);
      return screen.queryByText('No LoRa sensors on this vessel yet.') !== null;
    },
    refusal: 'see its LoRa sensors',
  },
  {
    name: 'Settings › Notifications › Alarms in each mode',
    offered: CO_OWNERS,
    show: () => render(<SettingsScreen user={null} tab="notifications" fetchLatest={async () => null} />),
    present: () => !(screen.getByLabelText('High water in Aboard') as HTMLInputElement).disabled,
    refusal: '',
    change: {lt_mode_alarms: JSON.stringify({aboard: {flood: 0}})},
  },
  {
    name: 'Settings › Crew Sharing › Create Invite',
    offered: CO_OWNERS,
    show: (who) =>
      render(
        <CrewTab
          uid={account(who).uid}
          email={account(who).email}
          activeId={VID}
          localName="Sea Owl"
          cloudDoc={vesselDoc(who)}
          cloudVessels={[]}
          cloud={options(who)}
        />,
      ),
    present: () => button('Create Invite') !== null,
    refusal: 'invite or remove people',
  },
];

describe.each(EVERYONE)('as %s', (who) => {
  const label = ROLE_LABELS[who === 'owner' ? 'monitor' : who];

  it.each(CONTROLS.map((control) => [control.name, control] as const))('%s', async (_, control) => {
    standAs(who, control.doc);
    control.show(who);
    const offered = control.offered.includes(who);
    expect(await control.present()).toBe(offered);
    if (control.refusal !== '') {
      const told = screen.queryAllByText(`You're “${label}” on this vessel, so you can't ${control.refusal}.`, {
        exact: false,
      });
      expect(told.length > 0).toBe(!offered);
    }
    if (control.change) {
      const written = updateVehicleConfig(VID, control.change, options(who));
      if (offered) await expect(written).resolves.toMatchObject({changed: Object.keys(control.change)});
      else await expect(written).rejects.toMatchObject({status: 403});
    }
  });
});
