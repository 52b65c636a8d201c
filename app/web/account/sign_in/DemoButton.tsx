// "Try the live demo": signs in with the shared demo account, with the line that says why it could
// not (the demo account missing, or another failure). The line is the page's to hold: it goes when
// the person turns to another way in (the sign-in form's own switches and buttons).

import {useState} from 'react';

import {signInToDemo} from '../../vessel/demo';
import {OPENING_DEMO, TRY_DEMO} from '../../vessel/texts';
import {useSignInServices} from './use_session';

export interface DemoButtonProps {
  error: string | null;
  setError: (error: string | null) => void;
}

export function DemoButton({error, setError}: DemoButtonProps) {
  const services = useSignInServices();
  const [opening, setOpening] = useState(false);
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
