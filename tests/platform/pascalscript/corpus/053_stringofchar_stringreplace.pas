begin
  Print(StringOfChar('-', 5));
  Print(StringReplace('a-b-c', '-', '+', []));
  Print(StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  Print(StringReplace('aXbxc', 'x', '_', [rfReplaceAll, rfIgnoreCase]));
end.
