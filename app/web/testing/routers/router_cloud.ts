// Points the router modules' default cloud at a fake cloud for one test: Ann signed in, the active
// vessel, and the cloud API base of the build moved to the fake's address (a jsdom test's fake runs
// on a free port, not the test build's, so that files can run side by side). Answers the undo.

import {config} from '../../base/config';
import {emitSettingsUpdated} from '../../base/events';
import {provideCloudSession} from '../../cloud/session';
import {provideRouterVessel, type RouterVessel, type VesselDevice} from '../../routers/vessel_access';
import {ACCOUNTS} from '../fake_cloud/accounts';
import type {FakeCloud} from '../fake_cloud/server';

export interface TestVessel extends RouterVessel {
  list: VesselDevice[];
}

/** A vessel whose devices live in memory, for the router modules; a change is announced as the model does. */
export function memoryVessel(vid: string, list: VesselDevice[] = []): TestVessel {
  return {
    list,
    activeVesselId: () => vid,
    devices() {
      return this.list;
    },
    updateDevice(id, changes) {
      this.list = this.list.map((device) => {
        if (device.id !== id) return device;
        const merged: VesselDevice = {...device, ...changes};
        for (const [key, value] of Object.entries(merged)) if (value === undefined) delete merged[key];
        return merged;
      });
      emitSettingsUpdated();
    },
    addDevice(device) {
      this.list = [...this.list, device];
      emitSettingsUpdated();
    },
    removeDevice(id) {
      this.list = this.list.filter((device) => device.id !== id);
      emitSettingsUpdated();
    },
  };
}

export function useFakeCloudForRouters(cloud: FakeCloud, vessel: RouterVessel): () => void {
  const stopSession = provideCloudSession({uid: () => ACCOUNTS.ann.uid, idToken: async () => ACCOUNTS.ann.idToken});
  const stopVessel = provideRouterVessel(vessel);
  const writable = config as {cloudApiBase: string};
  const original = writable.cloudApiBase;
  writable.cloudApiBase = cloud.origin;
  return () => {
    writable.cloudApiBase = original;
    stopVessel();
    stopSession();
  };
}
