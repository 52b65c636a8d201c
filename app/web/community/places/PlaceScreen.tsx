// A marina's or a dock's screen: its header, and the sections Board (posts, notices, events),
// Roster (the boats there), Chat (the place's group conversation) and About (arrivals, alarm
// sharing, services, stays, docks and leaving), with one status line for actions.

import {useState} from 'react';
import {ResultLine} from '../../ui/ResultLine';
import type {GoSocial, PlaceSection, SocialRoute} from '../frame/social_route';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {PlaceAbout} from './PlaceAbout';
import {PlaceBoard} from './PlaceBoard';
import {PlaceChat} from './PlaceChat';
import {PlaceRoster} from './PlaceRoster';
import {count, type Place, placeName} from './place_model';

const SECTIONS: {id: PlaceSection; label: string}[] = [
  {id: 'board', label: 'Board'},
  {id: 'roster', label: 'Roster'},
  {id: 'chat', label: 'Chat'},
  {id: 'about', label: 'About'},
];

export interface PlaceScreenProps {
  place: Place;
  section: PlaceSection;
  vessel: CommunityVessel;
  myDocks: Place[];
  marina: Place | null;
  go: GoSocial;
}

export function PlaceScreen({place, section, vessel, myDocks, marina, go}: PlaceScreenProps) {
  const [line, setLine] = useState<string | null>(null);
  const name = placeName(place);
  const myDock = place.kind === 'marina' ? myDocks.find((d) => d.marinaId === place.id) : undefined;
  const isAdmin = place.adminVids.includes(vessel.vid);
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
      {section === 'board' && <PlaceBoard place={place} vessel={vessel} isAdmin={isAdmin} onLine={setLine} />}
      {section === 'roster' && <PlaceRoster place={place} vessel={vessel} isAdmin={isAdmin} onLine={setLine} />}
      {section === 'chat' && <PlaceChat place={place} vessel={vessel} go={go} onLine={setLine} />}
      {section === 'about' && (
        <PlaceAbout place={place} vessel={vessel} myDocks={myDocks} myDock={myDock} onLine={setLine} go={go} />
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}
