// The line shown while something loads: the start before the first sign-in answer, a screen that
// is still being fetched.

export function Loading({text = 'Loading...'}: {text?: string}) {
  return (
    <div className="app-loading" role="status">
      {text}
    </div>
  );
}
