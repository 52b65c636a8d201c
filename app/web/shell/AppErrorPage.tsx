// The page shown instead of a blank window when rendering throws: the message and the stack, for support.

import type {FallbackProps} from 'react-error-boundary';

/** Shown instead of a blank window when rendering throws. */
export function AppErrorPage({error}: FallbackProps) {
  const failure = error instanceof Error ? error : new Error(String(error));
  return (
    <div className="app-error" role="alert">
      <h1>⚠️ App Error</h1>
      <p>{failure.message}</p>
      <pre>{failure.stack}</pre>
    </div>
  );
}
