// A marina's docks: the way to the vessel's dock there, else starting one, joining one with its
// code, or restarting an empty one; and a dock admin's invite code.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {LimitNote} from '../../ui/LimitNote';
import {useCommunityCloud} from '../frame/community_cloud';
import type {GoSocial} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {JoinWithCode} from './JoinWithCode';
import {count, type Place} from './place_model';
import {createDock, dockInviteCode, type EmptyDock, emptyDocks, joinDock, restartDock} from './places_api';

export function Docks({
  marina,
  myDock,
  vessel,
  onLine,
  go,
}: {
  marina: Place;
  myDock: Place | undefined;
  vessel: CommunityVessel;
  onLine: (line: string) => void;
  go: GoSocial;
}) {
  const cloud = useCommunityCloud();
  const [label, setLabel] = useState('');
  const run = (work: () => Promise<unknown>, done: string) =>
    work().then(
      () => onLine(done),
      (reason) => onLine(messageOf(reason, 'Something went wrong.')),
    );
  return (
    <div className="glass-card">
      <h3>Docks</h3>
      {myDock ? (
        <button
          type="button"
          className="btn-secondary"
          onClick={() => go({segment: 'port', page: 'place', kind: 'dock', id: myDock.id, section: 'board'})}
        >
          🛟 {myDock.label} · {count(myDock.vessels, 'vessel')} ›
        </button>
      ) : (
        <>
          <label>
            Start one
            <input
              className="form-input"
              maxLength={40}
              placeholder="dock a, the wall…"
              value={label}
              onChange={(e) => setLabel(e.target.value)}
            />
          </label>
          <LimitNote length={label.length} max={40} />
          <button
            type="button"
            className="btn-primary"
            disabled={label.trim() === ''}
            onClick={() => void run(() => createDock(vessel.vid, marina.id, label.trim(), cloud), 'Dock started.')}
          >
            Start
          </button>
          <JoinWithCode onJoin={(code) => void run(() => joinDock(vessel.vid, code, cloud), 'Joined the dock.')} />
          {!vessel.isDemo && vessel.vid !== '' && <EmptyDocks marina={marina} vessel={vessel} onLine={onLine} />}
        </>
      )}
    </div>
  );
}

/** The marina's docks that nobody is on any more (not staffed, not held): restart one, or share its code. */
function EmptyDocks({
  marina,
  vessel,
  onLine,
}: {
  marina: Place;
  vessel: CommunityVessel;
  onLine: (line: string) => void;
}) {
  const cloud = useCommunityCloud();
  const [docks, setDocks] = useState<EmptyDock[]>([]);
  const [codes, setCodes] = useState<ReadonlyMap<string, string>>(new Map());
  useEffect(() => {
    let live = true;
    // A service without the list shows none.
    emptyDocks(vessel.vid, marina.id, cloud).then(
      (found) => live && setDocks(found),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [vessel.vid, marina.id, cloud]);
  const restart = (dock: EmptyDock) =>
    restartDock(vessel.vid, dock.dockId, cloud).then(
      (name) => {
        setDocks((list) => list.filter((d) => d.dockId !== dock.dockId));
        onLine(`You restarted ${name || dock.name}.`);
      },
      (reason) => onLine(messageOf(reason, 'Something went wrong.')),
    );
  const share = (dock: EmptyDock) =>
    dockInviteCode(vessel.vid, dock.dockId, cloud).then(
      (code) => setCodes((known) => new Map(known).set(dock.dockId, code)),
      () => onLine('Could not get a code.'),
    );
  return docks.map((dock) => (
    <div key={dock.dockId} className="community-row">
      <span>🛟 {dock.name}</span>
      <button type="button" className="btn-secondary" onClick={() => void restart(dock)}>
        No boats here yet — restart this dock
      </button>
      <button type="button" className="btn-secondary" onClick={() => void share(dock)}>
        Share a join code
      </button>
      {codes.has(dock.dockId) && <p>Code: {codes.get(dock.dockId)}</p>}
    </div>
  ));
}

export function DockCode({
  dock,
  vessel,
  onLine,
}: {
  dock: Place;
  vessel: CommunityVessel;
  onLine: (line: string) => void;
}) {
  const cloud = useCommunityCloud();
  const [code, setCode] = useState<string | null>(null);
  return (
    <div className="glass-card">
      <h3>Invite a boat</h3>
      <button
        type="button"
        className="btn-secondary"
        onClick={() => dockInviteCode(vessel.vid, dock.id, cloud).then(setCode, () => onLine('Could not get a code.'))}
      >
        Get a dock code
      </button>
      {code && <p>Code: {code}</p>}
    </div>
  );
}
