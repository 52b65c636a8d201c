// The vessel's status page: which of its position, last seen, name and photo each audience sees,
// the page's link and its reset. After each answer the device notes whether the page shows where
// the boat is, which keeps the position published.

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {ResultLine} from '../../ui/ResultLine';
import {CopyButton} from '../frame/CopyButton';
import {useCommunityCloud} from '../frame/community_cloud';
import {setStatusPagePublishes} from '../friends/location_share';
import {
  AUDIENCE_LABELS,
  type Audiences,
  FIELD_LABELS,
  loadStatusPage,
  publishesLocation,
  resetStatusPage,
  STATUS_AUDIENCES,
  STATUS_FIELDS,
  type StatusPage,
  saveStatusPage,
} from './profile_api';
import * as T from './texts';

const same = (a: Audiences, b: Audiences) => JSON.stringify(a) === JSON.stringify(b);

export function StatusPageCard({vid, canEdit}: {vid: string; canEdit: boolean}) {
  const cloud = useCommunityCloud();
  const [page, setPage] = useState<StatusPage | null>(null);
  const [grid, setGrid] = useState<Audiences | null>(null);
  const [line, setLine] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState(false);

  const take = (answer: StatusPage) => {
    setPage(answer);
    setGrid(answer.audiences);
    setStatusPagePublishes(vid, publishesLocation(answer.audiences));
  };

  // biome-ignore lint/correctness/useExhaustiveDependencies: read once per vessel
  useEffect(() => {
    loadStatusPage(vid, cloud).then(take, (reason) => setLine(messageOf(reason)));
  }, [vid, cloud]);

  const run = async (work: () => Promise<StatusPage>, done: string | null) => {
    setBusy(true);
    try {
      take(await work());
      setLine(done);
    } catch (reason) {
      setLine(messageOf(reason, T.SOMETHING_WRONG));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="glass-card">
      <h3>{T.STATUS_PAGE}</h3>
      {grid && page && (
        <>
          <table>
            <thead>
              <tr>
                <th />
                {STATUS_AUDIENCES.map((a) => (
                  <th key={a}>{AUDIENCE_LABELS[a]}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {STATUS_FIELDS.map((field) => (
                <tr key={field}>
                  <th scope="row">
                    {FIELD_LABELS[field]}
                    {field === 'lastSeen' && <span className="community-note"> {T.LAST_SEEN_NOTE}</span>}
                  </th>
                  {STATUS_AUDIENCES.map((audience) => (
                    <td key={audience}>
                      <input
                        type="checkbox"
                        aria-label={`${FIELD_LABELS[field]}: ${AUDIENCE_LABELS[audience]}`}
                        checked={grid[field][audience]}
                        disabled={!canEdit || busy}
                        onChange={(e) => setGrid({...grid, [field]: {...grid[field], [audience]: e.target.checked}})}
                      />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          {!canEdit && <p className="community-note">{T.OWNER_ONLY}</p>}
          {canEdit && (
            <button
              type="button"
              className="btn-primary"
              disabled={busy || same(grid, page.audiences)}
              onClick={() => run(() => saveStatusPage(vid, grid, cloud), T.SAVED)}
            >
              {busy ? T.SAVING : T.SAVE}
            </button>
          )}
          {page.url !== '' ? (
            <p>
              <span className="community-text">{page.url}</span>{' '}
              <CopyButton label={T.COPY_LINK} text={page.url} onFailure={() => setLine(T.COULD_NOT_COPY_LINK)} />
            </p>
          ) : (
            canEdit && <p className="community-note">{T.TICK_TO_CREATE}</p>
          )}
          {page.token && canEdit && !asking && (
            <button type="button" className="btn-secondary" disabled={busy} onClick={() => setAsking(true)}>
              {T.RESET_LINK}
            </button>
          )}
          {asking && (
            <div role="alertdialog" aria-label={T.RESET_LINK}>
              <p>{T.RESET_QUESTION}</p>
              <button
                type="button"
                className="btn-danger-glow"
                onClick={() => {
                  setAsking(false);
                  void run(() => resetStatusPage(vid, cloud), null);
                }}
              >
                {T.RESET_LINK}
              </button>
              <button type="button" className="btn-secondary" onClick={() => setAsking(false)}>
                {T.CANCEL}
              </button>
            </div>
          )}
        </>
      )}
      {line && <ResultLine text={line} />}
    </div>
  );
}
