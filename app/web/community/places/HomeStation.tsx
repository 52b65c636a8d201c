// The vessel's Home Station on the product's network of marina stations: the About section that
// shows and changes it, and the dialog a station link opens once a signed-in owner or co-owner has
// a real vessel selected. A link's failure drops the pending station silently.

import {useCallback, useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {sessionStore} from '../../base/storage';
import {ResultLine} from '../../ui/ResultLine';
import {useCommunityCloud} from '../frame/community_cloud';
import type {CommunityVessel} from '../frame/use_community_vessel';
import {PENDING_STATION_KEY, STATION_ID} from '../profile/start_links';
import {MarinaNameField} from './MarinaNameField';
import {count} from './place_model';
import {readStationById, type Station, setHomeStation, stationsAt, vesselNetwork} from './places_api';
import {useMarinaSearch} from './use_marina_search';

export const HOME_STATION_NOTE =
  'The Saltwhistler Network station this boat calls home. The station’s owner can see this boat’s name.';

export function HomeStationSection({vessel, marina}: {vessel: CommunityVessel; marina: {id: string; name: string}}) {
  const cloud = useCommunityCloud();
  const [current, setCurrent] = useState<{id: string | null; station: Station | null} | null>(null);
  const [choosing, setChoosing] = useState(false);
  const [stations, setStations] = useState<Station[] | 'loading' | 'failed'>('loading');
  const [picked, setPicked] = useState<string | null>(null);
  const [line, setLine] = useState<string | null>(null);
  // Whose stations the chooser lists: this marina's, or another one found by name.
  const [listed, setListed] = useState(marina);
  const [searching, setSearching] = useState(false);
  const [q, setQ] = useState('');
  const found = useMarinaSearch(searching ? q : '', cloud);

  const load = useCallback(
    () =>
      vesselNetwork(vessel.vid, cloud).then(
        (n) => setCurrent({id: n.homeStationId, station: n.station}),
        () => setCurrent({id: null, station: null}),
      ),
    [vessel.vid, cloud],
  );
  useEffect(() => {
    void load();
  }, [load]);

  const list = (at: {id: string; name: string}) => {
    setListed(at);
    setStations('loading');
    stationsAt(at.id, cloud).then(setStations, () => setStations('failed'));
  };
  const choose = () => {
    setChoosing(true);
    setSearching(false);
    setPicked(current?.id ?? null);
    list(marina);
  };
  const pickMarina = (at: {id: string; name: string}) => {
    setSearching(false);
    setQ('');
    list(at);
  };
  const save = async (stationId: string | null, done: string) => {
    try {
      await setHomeStation(vessel.vid, stationId, cloud);
      setLine(done);
      setChoosing(false);
      await load();
    } catch (reason) {
      setLine(messageOf(reason, 'Could not save that.'));
    }
  };

  const shown = current?.station
    ? `${current.station.name} · ${current.station.marinaName}`
    : current?.id
      ? 'No longer available'
      : 'Not set';
  return (
    <div className="glass-card">
      <h3>Home Station</h3>
      <p className="community-note">{HOME_STATION_NOTE}</p>
      <p>{current ? shown : 'Loading…'}</p>
      {vessel.isCoOwner && !choosing && (
        <>
          <button type="button" className="btn-secondary" onClick={choose}>
            {current?.id ? 'Change' : 'Choose'}
          </button>
          {current?.id && (
            <button type="button" className="btn-secondary" onClick={() => void save(null, 'Home Station cleared.')}>
              Clear
            </button>
          )}
        </>
      )}
      {choosing && (
        <fieldset>
          <legend>Stations at {listed.name}</legend>
          {stations === 'loading' && <p>Loading stations…</p>}
          {stations === 'failed' && <p>Could not load stations.</p>}
          {Array.isArray(stations) && stations.length === 0 && <p>No stations at {listed.name} yet.</p>}
          {Array.isArray(stations) &&
            stations.map((s) => (
              <label key={s.stationId}>
                <input
                  type="radio"
                  name="home-station"
                  checked={picked === s.stationId}
                  onChange={() => setPicked(s.stationId)}
                />
                {s.name}
              </label>
            ))}
          <button
            type="button"
            className="btn-primary"
            disabled={picked === null || picked === current?.id}
            onClick={() => void save(picked, 'Home Station set.')}
          >
            Save
          </button>
          <button type="button" className="btn-secondary" onClick={() => setChoosing(false)}>
            Cancel
          </button>
          {searching ? (
            <div>
              <MarinaNameField label="Marina" q={q} onChange={setQ} found={found} />
              {found?.results.map((m) => (
                <button
                  key={m.marinaId}
                  type="button"
                  className="btn-secondary"
                  onClick={() => pickMarina({id: m.marinaId, name: m.name})}
                >
                  ⚓ {m.name} · {count(m.vessels, 'vessel')}
                </button>
              ))}
              {found?.attribution && <p className="community-note">{found.attribution}</p>}
            </div>
          ) : (
            <button type="button" className="btn-secondary" onClick={() => setSearching(true)}>
              Choose a different marina
            </button>
          )}
        </fieldset>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}

/** The dialog of a station link: shown when the held station differs from the vessel's and can be read. */
export function HomeStationLinkDialog({vessel}: {vessel: CommunityVessel}) {
  const cloud = useCommunityCloud();
  const [offer, setOffer] = useState<Station | null>(null);
  const [done, setDone] = useState(false);
  const eligible = vessel.uid !== null && vessel.vid !== '' && !vessel.isDemo && vessel.isCoOwner;

  useEffect(() => {
    const stationId = sessionStore.text(PENDING_STATION_KEY);
    if (!eligible || !stationId || !STATION_ID.test(stationId)) return;
    let live = true;
    const drop = () => sessionStore.remove(PENDING_STATION_KEY);
    (async () => {
      const network = await vesselNetwork(vessel.vid, cloud);
      if (network.homeStationId === stationId) return drop();
      const station = await readStationById(stationId, cloud);
      if (station.stationId !== stationId) return drop();
      if (live) setOffer(station);
    })().catch(drop);
    return () => {
      live = false;
    };
  }, [eligible, vessel.vid, cloud]);

  if (!offer) return null;
  const close = () => {
    sessionStore.remove(PENDING_STATION_KEY);
    setOffer(null);
  };
  const name = vessel.name || 'this vessel';
  return (
    <div className="community-dialog-backdrop">
      <div className="community-dialog glass-card" role="dialog" aria-modal="true" aria-label="Home Station">
        <h2>Home Station</h2>
        {done ? (
          <>
            <p>Home Station set for {name}.</p>
            <button type="button" className="btn-primary" onClick={close}>
              Done
            </button>
          </>
        ) : (
          <>
            <p>
              Choose the Home Station for {name}: the Saltwhistler Network station this boat calls home. The station’s
              owner can see this boat’s name.
            </p>
            <label>
              <input type="radio" name="link-station" checked readOnly />
              {offer.name} · {offer.marinaName}
            </label>
            <button
              type="button"
              className="btn-primary"
              onClick={() => setHomeStation(vessel.vid, offer.stationId, cloud).then(() => setDone(true), close)}
            >
              Save
            </button>
            <button type="button" className="btn-secondary" onClick={close}>
              Not now
            </button>
          </>
        )}
      </div>
    </div>
  );
}
