// The Notifications tab: whether these settings follow the cloud, how alarms sound on this
// device, the member's own channels, offline and outage timings, a snooze, the per-mode alarm
// table, the destinations for other people and the vessel's integration; each card is a module
// of notifications/.

import type {JsonRecord} from '../base/json';
import type {AccountDocument} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {isDemoEmail} from '../vessel/demo';
import {can, memberList} from '../vessel/roles';
import {useStanding} from '../vessel/use_standing';
import {IntegrationsPanel} from './IntegrationsPanel';
import {CloudSyncChoice} from './notifications/CloudSyncChoice';
import {DeviceAlarms} from './notifications/DeviceAlarms';
import {ModeAlarms} from './notifications/ModeAlarms';
import {MyNotifications} from './notifications/MyNotifications';
import {OfflineAlerts} from './notifications/OfflineAlerts';
import {OtherDestinations} from './notifications/OtherDestinations';
import {useNotifyEndpoints} from './notify_settings';
import type {SettingsFieldSetter, SettingsRecord} from './settings_record';

export interface NotificationsTabProps {
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  uid: string | null;
  email: string | null;
  account: AccountDocument | null;
  activeId: string;
  /** The active vessel's cloud document, whose members own some of the destinations. */
  cloudDoc?: JsonRecord;
  cloud?: CloudCallOptions;
}

export function NotificationsTab({
  record,
  setField,
  uid,
  email,
  account,
  activeId,
  cloudDoc,
  cloud,
}: NotificationsTabProps) {
  const standing = useStanding();
  const {endpoints, persist} = useNotifyEndpoints(uid);
  const manager = can(standing, 'manage_members');
  const vesselName = record.vesselNickname || 'this vessel';
  return (
    <>
      <CloudSyncChoice vesselName={vesselName} activeId={activeId} />
      <DeviceAlarms record={record} setField={setField} />
      <MyNotifications uid={uid} email={email} account={account} endpoints={endpoints} persist={persist} />
      <OfflineAlerts />
      <ModeAlarms canChange={can(standing, 'change_hub_settings')} />
      <OtherDestinations
        uid={uid}
        demo={isDemoEmail(email)}
        activeId={activeId}
        endpoints={endpoints}
        persist={persist}
        manager={manager}
        memberEmails={Object.fromEntries(memberList(cloudDoc).map((member) => [member.uid, member.email]))}
        cloud={cloud}
      />
      <IntegrationsPanel
        vid={activeId}
        vesselName={vesselName}
        endpoints={endpoints}
        onChange={persist}
        canManage={manager}
        cloud={cloud}
      />
    </>
  );
}
