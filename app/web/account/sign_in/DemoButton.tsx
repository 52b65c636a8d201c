// "Try the live demo": signs in with the shared demo account, with the line that says why it could
// not (the demo account missing, or another failure).

import {useState} from 'react';

import {signInToDemo} from '../../vessel/demo';
import {OPENING_DEMO, TRY_DEMO} from '../../vessel/texts';
import {useSignInServices} from './use_session';

export function DemoButton() {
  const services = useSignInServices();
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const open = async () => {
    setOpening(true);
    setError(null);
    const failed = await signInToDemo(services.signIn);
    setOpening(false);
    setError(failed);
  };
  return (
    <>
      {error && (
        <p className="sign-in-error" role="alert">
          {error}
        </p>
      )}
      <button type="button" className="btn-secondary" disabled={opening} onClick={() => void open()}>
        {opening ? OPENING_DEMO : TRY_DEMO}
      </button>
    </>
  );
}
