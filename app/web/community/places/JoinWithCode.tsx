// "Or join with a code": a place's five-character join code, typed in any case and kept in
// capitals, and its "Join", offered from four characters.

import {useState} from 'react';

export function JoinWithCode({
  onJoin,
  placeholder,
  disabled = false,
}: {
  onJoin: (code: string) => void;
  placeholder?: string;
  /** Held off whatever is typed (no vessel to join with). */
  disabled?: boolean;
}) {
  const [code, setCode] = useState('');
  return (
    <>
      <label>
        Or join with a code
        <input
          className="form-input"
          placeholder={placeholder}
          maxLength={5}
          value={code}
          onChange={(e) => setCode(e.target.value.toUpperCase())}
        />
      </label>
      <button
        type="button"
        className="btn-secondary"
        disabled={code.length < 4 || disabled}
        onClick={() => onJoin(code)}
      >
        Join
      </button>
    </>
  );
}
