// The name field of a marina search and its line for a name that finds nothing, as both marina
// searches show them.

import type {MarinaSearch} from './use_marina_search';

export function MarinaNameField(props: {label: string; q: string; onChange: (q: string) => void; found: MarinaSearch}) {
  return (
    <>
      <label>
        {props.label}
        <input
          className="form-input"
          placeholder="Search by name…"
          maxLength={60}
          value={props.q}
          onChange={(e) => props.onChange(e.target.value)}
        />
      </label>
      {props.found?.results.length === 0 && <p>No marina by that name on Saltwhistler yet.</p>}
    </>
  );
}
