// The desktop app's own updates through the shell's updater and process add-ons.

import {useCallback, useRef, useState} from 'react';

import {messageOf} from '../base/errors';
import {invokeNative, loadShellClient} from './bridge';
import {isDesktopShell} from './hosts';
import type {NativeResult} from './native_commands';

export type UpdaterStatus =
  | 'idle'
  | 'unsupported'
  | 'checking'
  | 'available'
  | 'downloading'
  | 'ready'
  | 'error'
  | 'install-error';

export interface UpdaterState {
  status: UpdaterStatus;
  version: string | null;
  progressText: string;
  error: string | null;
}

/** What the updater's check answers when there is an update; null when there is none. */
type UpdateFound = NonNullable<NativeResult<'plugin:updater|check'>>;

/** Events of a download, in the order the updater sends them. */
export type DownloadEvent =
  | {
      event: 'Started';
      data: {contentLength?: number | null};
    }
  | {
      event: 'Progress';
      data: {chunkLength: number};
    }
  | {event: 'Finished'};

const MIB = 1024 * 1024;

const megabytes = (bytes: number) => (bytes / MIB).toFixed(1);

/** The progress line for `done` bytes of `total` (null when the length is unknown). */
export function downloadProgressText(done: number, total: number | null): string {
  if (done <= 0) return 'Starting download…';
  if (total === null || total <= 0) return `Downloading… ${megabytes(done)} MB`;
  const percent = Math.min(100, Math.round((done / total) * 100));
  return `Downloading… ${percent}% (${megabytes(done)} / ${megabytes(total)} MB)`;
}

const IDLE: UpdaterState = {
  status: 'idle',
  version: null,
  progressText: '',
  error: null,
};

export function useAppUpdater(): UpdaterState & {
  checkForUpdate: () => Promise<void>;
  installUpdate: () => Promise<void>;
} {
  const [state, setState] = useState<UpdaterState>(IDLE);
  const found = useRef<UpdateFound | null>(null);

  const checkForUpdate = useCallback(async () => {
    if (!isDesktopShell()) {
      setState({...IDLE, status: 'unsupported'});
      return;
    }
    setState({...IDLE, status: 'checking'});
    try {
      const update = await invokeNative('plugin:updater|check');
      const previous = found.current;
      found.current = update;
      if (previous && previous.rid !== update?.rid) {
        invokeNative('plugin:resources|close', {rid: previous.rid}).catch(() => {});
      }
      setState(update ? {...IDLE, status: 'available', version: update.version} : IDLE);
    } catch (reason) {
      setState({...IDLE, status: 'error', error: messageOf(reason, 'Update check failed')});
    }
  }, []);

  const installUpdate = useCallback(async () => {
    const update = found.current;
    if (!update) return;
    const starting = 'Starting download…';
    setState((s) => ({...s, status: 'downloading', progressText: starting, error: null}));
    let total: number | null = null;
    let done = 0;
    let progress: {id: number; release: () => void} | null = null;
    try {
      // Inside the try: a shell client that cannot load is an install failure, not a download
      // that never ends.
      const client = await loadShellClient();
      progress = client.callback((message) => {
        const event = message as DownloadEvent;
        if (event.event === 'Started') total = event.data.contentLength ?? null;
        else if (event.event === 'Progress') done += event.data.chunkLength;
        else return;
        const progressText = downloadProgressText(done, total);
        setState((s) => ({...s, progressText}));
      });
      await invokeNative('plugin:updater|download_and_install', {rid: update.rid, onEvent: progress.id});
      setState((s) => ({...s, status: 'ready', progressText: 'Update installed — restart to finish.'}));
      await invokeNative('plugin:process|restart');
    } catch (reason) {
      setState((s) => ({...s, status: 'install-error', error: messageOf(reason, 'Update install failed')}));
    } finally {
      progress?.release();
    }
  }, []);

  return {...state, checkForUpdate, installUpdate};
}
