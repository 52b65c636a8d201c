// What the router panel's sections share: the tools the panel hands them, a plain section, the
// section that reads the router the first time it is opened, and the capture of each read into the
// router's backup.

import {type ReactNode, useState} from 'react';

import {captureRouterBackup} from '../backup/router_backup';
import type {RouterCloudOptions} from '../cloud_calls';
import type {VesselDevice} from '../vessel_access';
import type {RouterActionContext} from './with_router';

export type Line = {text: string; ok: boolean} | null;

export interface PanelTools {
  device: VesselDevice;
  busy: boolean;
  /** Busy, or the member may not change the router. */
  locked: boolean;
  run<T>(
    action: (context: RouterActionContext) => Promise<T>,
    done: (value: T) => Line,
    fallback?: string,
  ): Promise<void>;
  /** Keeps the panel busy while work that signs in on its own runs (the agent, the cloud). */
  busyWhile<T>(work: () => Promise<T>): Promise<T>;
  confirm(content: ReactNode, yes: string, run: () => Promise<void>): void;
  show(line: Line): void;
  options: RouterCloudOptions;
  /** Waits before a read-back (the router applies a change first). */
  wait(ms: number): Promise<void>;
}

export function Section({title, children}: {title: string; children: ReactNode}) {
  return (
    <details className="router-section">
      <summary>{title}</summary>
      {children}
    </details>
  );
}

/** A section that reads the router the first time it is opened. */
export function LoadingSection({
  title,
  onFirstOpen,
  children,
}: {
  title: string;
  onFirstOpen: () => void;
  children: ReactNode;
}) {
  const [opened, setOpened] = useState(false);
  return (
    <details
      className="router-section"
      onToggle={(event) => {
        if ((event.currentTarget as HTMLDetailsElement).open && !opened) {
          setOpened(true);
          onFirstOpen();
        }
      }}
    >
      <summary>{title}</summary>
      {children}
    </details>
  );
}

export const capture = (tools: PanelTools, part: Record<string, unknown>) =>
  void captureRouterBackup(
    {
      deviceId: tools.device.id,
      vendor: tools.device.netVendor,
      model: tools.device.netModel,
      firmware: tools.device.netFirmware,
      ...part,
    },
    Date.now(),
    tools.options,
  );
