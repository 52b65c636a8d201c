// A failure's sentence under the form it belongs to, read out when it appears; nothing when empty.

export function ErrorLine({text}: {text: string}) {
  if (text === '') return null;
  return (
    <p className="settings-error" role="alert">
      {text}
    </p>
  );
}
