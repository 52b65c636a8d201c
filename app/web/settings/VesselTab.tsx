// The Vessel tab of the Settings screen: the active vessel profile, its nickname, units and time
// zone, the advanced settings, the vessel the app opens with, this computer as a hub, the change
// history and the danger zone, each a card of vessel/.

import type {JsonRecord} from '../base/json';
import type {AccountDocument} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {roleLacks} from '../vessel/role_limits';
import {can, memberList} from '../vessel/roles';
import {DEMO_READ_ONLY} from '../vessel/texts';
import {useStanding} from '../vessel/use_standing';
import {isDemoVessel, type VehiclesMap} from '../vessel/vessel_keys';
import {ChangeHistoryPanel} from './ChangeHistoryPanel';
import type {SettingsFieldSetter, SettingsRecord} from './settings_record';
import {ActiveVesselProfile} from './vessel/ActiveVesselProfile';
import {AdvancedVesselSettings} from './vessel/AdvancedVesselSettings';
import {HubServiceCard} from './vessel/HubServiceCard';
import {StartupChoice} from './vessel/StartupChoice';
import {UnitsCard} from './vessel/UnitsCard';
import {VesselDangerZone} from './vessel/VesselDangerZone';
import {VesselNickname} from './vessel/VesselNickname';

export interface VesselTabProps {
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  vehicles: VehiclesMap;
  activeId: string;
  uid: string | null;
  email: string | null;
  account: AccountDocument | null;
  /** The active vessel's cloud document, when the cloud has one. */
  cloudDoc: JsonRecord | undefined;
  listLoaded: boolean;
  cloud?: CloudCallOptions;
}

export function VesselTab(props: VesselTabProps) {
  const standing = useStanding();
  const members = Object.fromEntries(memberList(props.cloudDoc).map((m) => [m.uid, {email: m.email}]));
  // The vessel's name, units and zone are its settings, which only some roles change, and nobody
  // on the demo vessel, which everyone shares.
  const settingsRefusal = isDemoVessel(props.activeId)
    ? DEMO_READ_ONLY
    : can(standing, 'change_settings')
      ? ''
      : roleLacks(standing, 'change_settings');
  const showHistory = can(standing, 'manage_members') && props.cloudDoc !== undefined && !isDemoVessel(props.activeId);
  return (
    <>
      <ActiveVesselProfile vehicles={props.vehicles} activeId={props.activeId} />
      <VesselNickname record={props.record} setField={props.setField} refusal={settingsRefusal} />
      <UnitsCard record={props.record} setField={props.setField} refusal={settingsRefusal} />
      <AdvancedVesselSettings
        vid={props.activeId}
        email={props.email}
        record={props.record}
        setField={props.setField}
        cloud={props.cloud}
      />
      <StartupChoice vehicles={props.vehicles} account={props.account} email={props.email} cloud={props.cloud} />
      <HubServiceCard />
      {showHistory && <ChangeHistoryPanel vid={props.activeId} members={members} cloud={props.cloud} />}
      <VesselDangerZone
        vehicles={props.vehicles}
        activeId={props.activeId}
        uid={props.uid}
        cloudDoc={props.cloudDoc}
        listLoaded={props.listLoaded}
        nickname={props.record.vesselNickname}
        cloud={props.cloud}
      />
    </>
  );
}
