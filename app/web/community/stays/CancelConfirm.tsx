// Cancelling a request or withdrawing an away window: the button, then "Yes, …" and "Keep it",
// asked in a small dialog when there is a question to put.

export function CancelConfirm({
  open,
  onOpen,
  onClose,
  askText,
  question,
  yesText,
  cancel,
  onCancelled,
  onFailed,
}: {
  open: boolean;
  onOpen: () => void;
  onClose: () => void;
  askText: string;
  question?: string;
  yesText: string;
  cancel: () => Promise<unknown>;
  onCancelled: () => void;
  onFailed: () => void;
}) {
  if (!open) {
    return (
      <button type="button" className="btn-secondary" onClick={onOpen}>
        {askText}
      </button>
    );
  }
  const buttons = (
    <>
      <button
        type="button"
        className="btn-danger-glow"
        onClick={() =>
          cancel().then(() => {
            onClose();
            onCancelled();
          }, onFailed)
        }
      >
        {yesText}
      </button>
      <button type="button" className="btn-secondary" onClick={onClose}>
        Keep it
      </button>
    </>
  );
  if (question === undefined) return buttons;
  return (
    <div role="alertdialog" aria-label={question}>
      <p>{question}</p>
      {buttons}
    </div>
  );
}
