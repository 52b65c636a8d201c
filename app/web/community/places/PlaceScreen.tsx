// A marina's or a dock's screen: its header, and the sections Board (posts, notices, events),
// Roster (the boats there), Chat (the place's group conversation) and About (arrivals, alarm
// sharing, services, stays, docks and leaving), with one status line for actions.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {readVesselLocation} from '../../vessel/location';
import {useCommunityCloud} from '../frame/community_cloud';
import type {PlaceSection, SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {useBlocks} from '../messaging/block_set';
import {Composer} from '../messaging/Composer';
import {MessageList} from '../messaging/MessageList';
import {sendMessage} from '../messaging/messaging_api';
import {sendTargetOf, visibleMessages} from '../messaging/messaging_model';
import {ReportButton} from '../messaging/ReportDialog';
import {useMessages} from '../messaging/use_threads';
import {cardLine, loadVesselCard, type VesselCard, vesselPhoto} from '../profile/profile_api';
import {AwayWindows, SlipRequestForm} from '../stays/StaysScreens';
import {AlarmSharing} from './AlarmSharing';
import {EventCard} from './EventCard';
import {HomeStationSection} from './HomeStation';
import {
  boardOrder,
  count,
  leaveMarinaProblem,
  type Place,
  POST_LIMIT,
  type Post,
  placeName,
  placeThreadId,
  upcomingEvents,
} from './place_model';
import {
  announce,
  createDock,
  dockInviteCode,
  type EmptyDock,
  emptyDocks,
  joinDock,
  leaveDock,
  leaveMarina,
  locatePlace,
  postToBoard,
  removePost,
  restartDock,
  setSlip,
} from './places_api';
import {useBoardVisit, useEvents, usePosts} from './use_places';

type Go = (route: SocialRoute) => void;

const SECTIONS: {id: PlaceSection; label: string}[] = [
  {id: 'board', label: 'Board'},
  {id: 'roster', label: 'Roster'},
  {id: 'chat', label: 'Chat'},
  {id: 'about', label: 'About'},
];

const timeOf = (at: number) => new Date(at).toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'});

export interface PlaceScreenProps {
  place: Place;
  section: PlaceSection;
  vessel: CommunityVessel;
  myDocks: Place[];
  marina: Place | null;
  go: Go;
}

export function PlaceScreen({place, section, vessel, myDocks, marina, go}: PlaceScreenProps) {
  const [line, setLine] = useState<string | null>(null);
  const cloud = useCommunityCloud();
  const name = placeName(place);
  const myDock = place.kind === 'marina' ? myDocks.find((d) => d.marinaId === place.id) : undefined;
  const isAdmin = place.adminVids.includes(vessel.vid);
  const member = vessel.vid !== '' && place.vehicleIds.includes(vessel.vid);
  const realVessel = vessel.vid !== '' && !vessel.isDemo;
  const act = async (work: () => Promise<unknown>, done: string) => {
    try {
      await work();
      setLine(done);
    } catch (reason) {
      setLine(messageOf(reason, 'Something went wrong.'));
    }
  };
  const at = (s: PlaceSection): SocialRoute => ({
    segment: 'port',
    page: 'place',
    kind: place.kind,
    id: place.id,
    section: s,
  });

  return (
    <div className="community-place">
      <header>
        {place.kind === 'dock' && marina && (
          <button
            type="button"
            className="btn-secondary"
            onClick={() => go({segment: 'port', page: 'place', kind: 'marina', id: marina.id, section: 'board'})}
          >
            ‹ {marina.label}
          </button>
        )}
        <h2>
          {place.kind === 'dock' ? '🛟' : '⚓'} {place.label || name}
        </h2>
        <p className="community-note">{count(place.vessels, 'vessel')}</p>
        {myDock && (
          <button
            type="button"
            className="btn-secondary"
            onClick={() => go({segment: 'port', page: 'place', kind: 'dock', id: myDock.id, section: 'board'})}
          >
            Your dock · {myDock.label} · {count(myDock.vessels, 'vessel')} ›
          </button>
        )}
      </header>
      <nav className="subnav" aria-label={name}>
        {SECTIONS.map((s) => (
          <button
            key={s.id}
            type="button"
            className={section === s.id ? 'active' : undefined}
            aria-current={section === s.id ? 'page' : undefined}
            onClick={() => go(at(s.id))}
          >
            {s.label}
          </button>
        ))}
      </nav>
      {section === 'board' && <BoardView place={place} vessel={vessel} isAdmin={isAdmin} onLine={setLine} />}
      {section === 'roster' && <Roster place={place} vessel={vessel} isAdmin={isAdmin} onLine={setLine} />}
      {section === 'chat' && <PlaceChat place={place} vessel={vessel} go={go} />}
      {section === 'about' && (
        <div className="community-about">
          <div className="glass-card">
            <h3>Arrivals and departures</h3>
            {place.located ? (
              <label className="community-row">
                <input
                  type="checkbox"
                  onChange={(e) => {
                    const on = e.target.checked;
                    void act(() => announce(vessel.vid, place.kind, place.id, on, cloud), on ? 'Saved.' : 'Saved.');
                  }}
                />
                <span>Tell {name} when my vessel arrives and when it leaves</span>
                <span className="community-note">
                  Everyone here will see that your boat has left, which means it is unattended. Off by default, and you
                  can turn it off at any time.
                </span>
              </label>
            ) : (
              <p className="community-note">
                {isAdmin
                  ? `Nobody can announce arrivals here until ${name} has a position on the chart.`
                  : `Nobody announces arrivals here yet — an admin has to set where ${name} is first.`}
              </p>
            )}
            {isAdmin && (
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  const fix = readVesselLocation();
                  if (!fix) {
                    setLine('No position from this vessel yet — a GPS device has to report first.');
                    return;
                  }
                  void act(
                    () => locatePlace(vessel.vid, place.kind, place.id, fix.lat, fix.lon, cloud),
                    "Set to this vessel's position. Boats within 400 m count as here.",
                  );
                }}
              >
                {place.located ? 'Move the place to this vessel’s position' : 'Use this vessel’s position'}
              </button>
            )}
          </div>
          {place.kind === 'marina' && member && <AlarmSharing marina={place} vessel={vessel} />}
          {place.kind === 'marina' && member && vessel.isCoOwner && (
            <HomeStationSection vessel={vessel} marina={{id: place.id, name: place.label}} />
          )}
          {place.kind === 'marina' && place.transientWelcome && realVessel && !member && (
            <SlipRequestForm
              vessel={vessel}
              marina={{id: place.id, name: place.label}}
              contact={{name: '', phone: '', email: ''}}
              go={go}
            />
          )}
          {place.kind === 'marina' && member && realVessel && (
            <AwayWindows vessel={vessel} marina={{id: place.id, name: place.label}} />
          )}
          {place.kind === 'marina' && member && (
            <div className="glass-card">
              <button
                type="button"
                className="btn-secondary"
                onClick={() => go({segment: 'port', page: 'services', marinaId: place.id})}
              >
                Marina services
              </button>
              <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'requests'})}>
                My requests
              </button>
              <button type="button" className="btn-secondary" onClick={() => go({segment: 'port', page: 'stays'})}>
                My stays
              </button>
              <span className="community-note">Slip requests and away windows ›</span>
            </div>
          )}
          {place.kind === 'marina' && <Docks marina={place} myDock={myDock} vessel={vessel} onLine={setLine} go={go} />}
          {place.kind === 'dock' && isAdmin && <DockCode dock={place} vessel={vessel} onLine={setLine} />}
          <Leave place={place} myDocks={myDocks} vessel={vessel} onLine={setLine} go={go} />
        </div>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}

function postHeading(post: Post, placeLabel: string): string {
  const author = post.vesselName || post.userName || 'A vessel';
  switch (post.kind) {
    case 'notice':
      return post.urgent
        ? `🚨 Urgent from ${placeLabel}${post.pinned ? ' · 📌 Pinned' : ''}`
        : `📢 ${placeLabel} · ${author} · ${timeOf(post.createdAt)}`;
    case 'weather':
      return `⚠️ Marine warning · ${timeOf(post.createdAt)}`;
    case 'arrival':
      return `⚓ ${post.body} · ${timeOf(post.createdAt)}`;
    case 'departure':
      return `↗ ${post.body} · ${timeOf(post.createdAt)}`;
    default:
      return `${author} · ${timeOf(post.createdAt)}`;
  }
}

export function BoardView({
  place,
  vessel,
  isAdmin,
  onLine,
  now = Date.now,
}: {
  place: Place;
  vessel: CommunityVessel;
  isAdmin: boolean;
  onLine: (line: string | null) => void;
  now?: () => number;
}) {
  const cloud = useCommunityCloud();
  const posts = usePosts(place.kind, place.id);
  const events = useEvents(place.kind === 'marina' ? place.id : null, now());
  const blocks = useBlocks(vessel.vid, cloud);
  const lastSeen = useBoardVisit(place.kind, place.id, now);
  const [draft, setDraft] = useState('');
  const [asNotice, setAsNotice] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const name = placeName(place);
  const board = boardOrder(posts, now(), lastSeen, blocks);
  const upcoming = place.kind === 'marina' ? upcomingEvents(events, now()) : [];
  const me = {vid: vessel.vid, uid: vessel.uid};

  return (
    <div className="community-board">
      {upcoming.length > 0 && (
        <section aria-label={`Upcoming at ${name}`}>
          <h3>Upcoming at {name}</h3>
          {upcoming.map((e) => (
            <EventCard key={e.id} event={e} marinaId={place.id} vessel={vessel} />
          ))}
        </section>
      )}
      {!vessel.isDemo && vessel.vid !== '' && (
        <div className="glass-card">
          <textarea
            className="form-input"
            aria-label={`Post to ${name}…`}
            placeholder={`Post to ${name}…`}
            maxLength={POST_LIMIT}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
          />
          <span className="community-note">{draft.length}/1000</span>
          {isAdmin && (
            <label>
              <input type="checkbox" checked={asNotice} onChange={(e) => setAsNotice(e.target.checked)} />
              Post as a notice
              <span className="community-note"> A notice is shown as coming from {name}, not from your vessel.</span>
            </label>
          )}
          <button
            type="button"
            className="btn-primary"
            disabled={draft.trim() === ''}
            onClick={() =>
              postToBoard(vessel.vid, place.kind, place.id, asNotice, draft.trim(), cloud).then(
                () => setDraft(''),
                () => onLine('Could not post.'),
              )
            }
          >
            Post
          </button>
        </div>
      )}
      {board.posts.length === 0 && <p>Nothing on the board yet.</p>}
      <ol className="community-posts">
        {board.posts.map((post) => {
          const mine = post.authorVehicleId === vessel.vid || post.authorUid === vessel.uid;
          const event = post.kind === 'event' ? events.find((e) => e.id === post.eventId) : undefined;
          return (
            <li key={post.id} className={post.kind === 'notice' ? 'glass-card community-notice' : 'community-post'}>
              {board.separatorBefore === post.id && <p className="community-separator">new since you looked</p>}
              {event ? (
                <EventCard event={event} marinaId={place.id} vessel={vessel} />
              ) : (
                <>
                  <p className={post.kind === 'arrival' || post.kind === 'departure' ? 'community-note' : undefined}>
                    {postHeading(post, place.label || name)}
                  </p>
                  {post.kind !== 'arrival' && post.kind !== 'departure' && (
                    <p className="community-text">{post.body}</p>
                  )}
                </>
              )}
              {(mine || isAdmin) &&
                (removing === post.id ? (
                  <span role="alertdialog" aria-label="Remove for everyone?">
                    Remove for everyone? This removes the post for everyone
                    <button
                      type="button"
                      className="btn-danger-glow"
                      onClick={() =>
                        removePost(vessel.vid, place.kind, place.id, post.id, cloud).then(
                          () => setRemoving(null),
                          (reason) => onLine(messageOf(reason)),
                        )
                      }
                    >
                      Remove
                    </button>
                  </span>
                ) : (
                  <button type="button" className="btn-secondary" onClick={() => setRemoving(post.id)}>
                    Remove
                  </button>
                ))}
              {!mine && (
                <ReportButton
                  subject={{
                    what: 'post',
                    target: {type: 'boardPost', placeKind: place.kind, placeId: place.id, postId: post.id},
                    authorVid: post.authorVehicleId,
                    authorUid: post.authorUid,
                    name: post.vesselName,
                  }}
                  me={me}
                />
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}

function Roster({
  place,
  vessel,
  isAdmin,
  onLine,
}: {
  place: Place;
  vessel: CommunityVessel;
  isAdmin: boolean;
  onLine: (line: string) => void;
}) {
  const cloud = useCommunityCloud();
  const [slips, setSlips] = useState(place.slips);
  if (place.vehicleIds.length === 0) return <p>No boats yet.</p>;
  return (
    <div className="glass-card">
      <p className="community-note">
        {count(place.vehicleIds.length, 'vessel')} belong here. The board shows who has announced arriving or leaving.
      </p>
      {place.vehicleIds.map((vid) => (
        <div key={vid} className="community-row">
          <RosterLook vid={vid} asVid={vessel.vid} name={place.names[vid] || vid} />
          {vid === vessel.vid && <span className="community-note">your vessel</span>}
          {place.adminVids.includes(vid) && <span className="community-note">admin</span>}
          {place.kind === 'dock' &&
            (isAdmin ? (
              <input
                className="form-input"
                aria-label={`Slip of ${place.names[vid] || vid}`}
                maxLength={24}
                value={slips[vid] ?? ''}
                onChange={(e) => setSlips({...slips, [vid]: e.target.value})}
                onBlur={(e) => {
                  const slip = e.target.value.trim();
                  if (slip === (place.slips[vid] ?? '')) return;
                  setSlip(vessel.vid, place.id, vid, slip, cloud).then(
                    () => onLine(slip === '' ? 'Slip cleared.' : 'Slip saved.'),
                    (reason) => onLine(messageOf(reason)),
                  );
                }}
              />
            ) : (
              place.slips[vid] && <span className="community-note">{place.slips[vid]}</span>
            ))}
          {vid !== vessel.vid && (
            <ReportButton
              subject={{what: 'vessel', target: {type: 'vesselProfile', vid}, authorVid: vid, name: place.names[vid]}}
              me={{vid: vessel.vid, uid: vessel.uid}}
            />
          )}
        </div>
      ))}
    </div>
  );
}

/** A boat's photo and card line as the user's vessel sees them; the photo only when the card has one. */
function useVesselLook(vid: string, asVid: string): {card: VesselCard | null; photo: string | null} {
  const cloud = useCommunityCloud();
  const [card, setCard] = useState<VesselCard | null>(null);
  const [photo, setPhoto] = useState<string | null>(null);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the look is read once per boat and viewer
  useEffect(() => {
    setCard(null);
    setPhoto(null);
    if (asVid === '') return;
    let live = true;
    let url: string | null = null;
    void (async () => {
      const read = await loadVesselCard(vid, asVid, cloud);
      if (!live) return;
      setCard(read);
      if (!read?.hasPhoto) return;
      url = await vesselPhoto(vid, asVid, cloud);
      if (live) setPhoto(url);
      else if (url) URL.revokeObjectURL(url);
    })();
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [vid, asVid]);
  return {card, photo};
}

function RosterLook({vid, asVid, name}: {vid: string; asVid: string; name: string}) {
  const {card, photo} = useVesselLook(vid, asVid);
  const line = card ? cardLine(card) : '';
  return (
    <>
      {photo ? <img className="community-photo community-photo-40" src={photo} alt="" /> : <span>🛥</span>}
      <span>{name}</span>
      {line && <span className="community-note">{line}</span>}
    </>
  );
}

function PlaceChat({place, vessel, go}: {place: Place; vessel: CommunityVessel; go: Go}) {
  const cloud = useCommunityCloud();
  const threadId = placeThreadId(place);
  const {thread, messages} = useMessages(threadId);
  const blocks = useBlocks(vessel.vid, cloud);
  if (!thread) {
    return (
      <div className="glass-card">
        <p>This conversation is not in your inbox yet.</p>
        <button type="button" className="btn-secondary" onClick={() => go({segment: 'chats', page: 'list'})}>
          Open Chats
        </button>
      </div>
    );
  }
  return (
    <div>
      <MessageList
        threadId={threadId}
        messages={visibleMessages(messages, vessel.uid, blocks)}
        me={{vid: vessel.vid, uid: vessel.uid}}
        onHide={() => {}}
      />
      {!vessel.isDemo && (
        <Composer
          send={async (text) => {
            await sendMessage(vessel.vid || null, sendTargetOf(thread, vessel.vid, vessel.uid), text, cloud);
          }}
        />
      )}
    </div>
  );
}

function Docks({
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
  go: Go;
}) {
  const cloud = useCommunityCloud();
  const [label, setLabel] = useState('');
  const [code, setCode] = useState('');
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
          <button
            type="button"
            className="btn-primary"
            disabled={label.trim() === ''}
            onClick={() => void run(() => createDock(vessel.vid, marina.id, label.trim(), cloud), 'Dock started.')}
          >
            Start
          </button>
          <label>
            Or join with a code
            <input
              className="form-input"
              maxLength={5}
              value={code}
              onChange={(e) => setCode(e.target.value.toUpperCase())}
            />
          </label>
          <button
            type="button"
            className="btn-secondary"
            disabled={code.length < 4}
            onClick={() => void run(() => joinDock(vessel.vid, code, cloud), 'Joined the dock.')}
          >
            Join
          </button>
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

function DockCode({dock, vessel, onLine}: {dock: Place; vessel: CommunityVessel; onLine: (line: string) => void}) {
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

function Leave({
  place,
  myDocks,
  vessel,
  onLine,
  go,
}: {
  place: Place;
  myDocks: Place[];
  vessel: CommunityVessel;
  onLine: (line: string) => void;
  go: Go;
}) {
  const cloud = useCommunityCloud();
  const [asking, setAsking] = useState(false);
  const marina = place.kind === 'marina';
  const problem = marina ? leaveMarinaProblem(place, myDocks) : null;
  const ask = () => (problem ? onLine(problem) : setAsking(true));
  return (
    <div className="glass-card">
      <button type="button" className="btn-danger-glow" onClick={ask}>
        {marina ? 'Leave this marina' : 'Leave this dock'}
      </button>
      {asking && (
        <div role="alertdialog" aria-label={marina ? 'Leave marina' : 'Leave dock'}>
          <p>
            {marina
              ? `You will leave ${place.label}. Messages you have already sent stay for everyone else.`
              : 'You will stop seeing this dock. Messages you have already sent stay in it for everyone else, and you keep your marina.'}
          </p>
          <button type="button" className="btn-secondary" onClick={() => setAsking(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-danger-glow"
            onClick={() =>
              (marina ? leaveMarina(vessel.vid, place.id, cloud) : leaveDock(vessel.vid, place.id, cloud)).then(
                () => {
                  onLine(marina ? 'Left the marina.' : 'Left the dock.');
                  go({segment: 'port', page: 'home'});
                },
                (reason) => onLine(messageOf(reason)),
              )
            }
          >
            {marina ? 'Leave marina' : 'Leave dock'}
          </button>
        </div>
      )}
    </div>
  );
}
