// The first gate: "Loading..." until the sign-in service has answered once, and after 20 s the
// sentence that it is still trying, with "Try again" (a reload).

import {useEffect, useState} from 'react';

import {STILL_SIGNING_IN, TRY_AGAIN} from '../auth/texts';
import {Loading} from '../ui/Loading';

export const STILL_TRYING_AFTER_MS = 20000;

export function StartLoading({onRetry}: {onRetry: () => void}) {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setSlow(true), STILL_TRYING_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);
  if (!slow) return <Loading />;
  return (
    <div className="app-loading" role="status">
      <p>{STILL_SIGNING_IN}</p>
      <button type="button" className="btn-primary" onClick={onRetry}>
        {TRY_AGAIN}
      </button>
    </div>
  );
}
