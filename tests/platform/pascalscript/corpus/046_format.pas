begin
  Print(Format('%d items', [3]));
  Print(Format('%s-%s', ['a', 'b']));
  Print(Format('%.2f', [3.14159]));
  Print(Format('[%5d]', [42]));
  Print(Format('[%-5s]', ['ab']));
  Print(Format('%x', [255]));
  Print(Format('%.3d', [7]));
  Print(Format('100%%', []));
end.
